import { Placeholder } from '../../shell/layout/Placeholder';

export function AIHub() {
  return <Placeholder title="AIHub" />;
}
