import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function MediaSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
