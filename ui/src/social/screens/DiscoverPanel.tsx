import { Placeholder } from '../../shell/layout/Placeholder';

export function DiscoverPanel() {
  return <Placeholder title="DiscoverPanel" />;
}
