import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function BugsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
