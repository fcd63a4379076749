import { Placeholder } from '../../shell/layout/Placeholder';

export function Feed() {
  return <Placeholder title="Feed" />;
}
