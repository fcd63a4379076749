import { Placeholder } from './Placeholder';

export function NotifPanel() {
  return <Placeholder title="NotifPanel" />;
}
