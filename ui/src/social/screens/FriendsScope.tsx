import { Placeholder } from '../../shell/layout/Placeholder';

export function FriendsScope() {
  return <Placeholder title="FriendsScope" />;
}
