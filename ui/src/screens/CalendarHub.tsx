import { Placeholder } from './Placeholder';

export function CalendarHub() {
  return <Placeholder title="CalendarHub" />;
}
