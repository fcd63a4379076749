import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function StatsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
