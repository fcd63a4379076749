import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function UsersSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
