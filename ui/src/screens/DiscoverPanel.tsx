import { Placeholder } from './Placeholder';

export function DiscoverPanel() {
  return <Placeholder title="DiscoverPanel" />;
}
