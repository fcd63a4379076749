import { Placeholder } from './Placeholder';

export function Parties() {
  return <Placeholder title="Parties" />;
}
