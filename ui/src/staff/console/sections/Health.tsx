import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function HealthSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
