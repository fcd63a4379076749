import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function PolicySection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
