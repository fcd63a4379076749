import { Placeholder } from './Placeholder';

export function Streaming() {
  return <Placeholder title="Streaming" />;
}
