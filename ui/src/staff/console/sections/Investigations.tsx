import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function InvestigationsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
