import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function FinancingSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
