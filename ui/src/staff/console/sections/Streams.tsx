import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function StreamsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
