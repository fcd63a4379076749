import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function OffersSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
