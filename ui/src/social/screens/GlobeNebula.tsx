import { Placeholder } from '../../shell/layout/Placeholder';

export function GlobeNebula() {
  return <Placeholder title="GlobeNebula" />;
}
