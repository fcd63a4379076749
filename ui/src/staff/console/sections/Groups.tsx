import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function GroupsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
