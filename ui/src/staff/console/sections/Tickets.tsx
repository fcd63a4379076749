import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function TicketsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
