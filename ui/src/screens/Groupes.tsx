import { Placeholder } from './Placeholder';

export function Groupes() {
  return <Placeholder title="Groupes" />;
}
