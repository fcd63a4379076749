import { Placeholder } from './Placeholder';

export function AIHub() {
  return <Placeholder title="AIHub" />;
}
