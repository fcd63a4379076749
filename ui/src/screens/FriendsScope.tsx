import { Placeholder } from './Placeholder';

export function FriendsScope() {
  return <Placeholder title="FriendsScope" />;
}
