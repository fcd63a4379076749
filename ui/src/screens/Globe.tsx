import { Placeholder } from './Placeholder';

export function Globe() {
  return <Placeholder title="Globe" />;
}
