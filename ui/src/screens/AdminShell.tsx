import { Placeholder } from './Placeholder';

export function AdminShell() {
  return <Placeholder title="AdminShell" />;
}
