import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function AntiAbuseSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
