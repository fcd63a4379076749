import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function AuditSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
