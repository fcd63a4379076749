import { Placeholder } from './Placeholder';

export function AppsScope() {
  return <Placeholder title="AppsScope" />;
}
