import { Placeholder } from '../../shell/layout/Placeholder';

export function Streaming() {
  return <Placeholder title="Streaming" />;
}
