import { Placeholder } from '../../shell/layout/Placeholder';

export function Parties() {
  return <Placeholder title="Parties" />;
}
