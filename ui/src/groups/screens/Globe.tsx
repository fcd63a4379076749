import { Placeholder } from '../../shell/layout/Placeholder';

export function Globe() {
  return <Placeholder title="Globe" />;
}
