import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function AdsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
