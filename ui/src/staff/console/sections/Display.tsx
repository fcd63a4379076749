import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function DisplaySection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
