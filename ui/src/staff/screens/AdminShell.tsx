import { Placeholder } from '../../shell/layout/Placeholder';

export function AdminShell() {
  return <Placeholder title="AdminShell" />;
}
