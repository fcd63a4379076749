import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function BanishmentsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
