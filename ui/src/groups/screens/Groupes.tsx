import { Placeholder } from '../../shell/layout/Placeholder';

export function Groupes() {
  return <Placeholder title="Groupes" />;
}
