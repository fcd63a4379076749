import { Placeholder } from './Placeholder';

export function Feed() {
  return <Placeholder title="Feed" />;
}
