import { Placeholder } from './Placeholder';

export function GlobeNebula() {
  return <Placeholder title="GlobeNebula" />;
}
