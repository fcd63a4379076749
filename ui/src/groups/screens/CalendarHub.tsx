import { Placeholder } from '../../shell/layout/Placeholder';

export function CalendarHub() {
  return <Placeholder title="CalendarHub" />;
}
