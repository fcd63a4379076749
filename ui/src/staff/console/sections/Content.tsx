import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function ContentSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
