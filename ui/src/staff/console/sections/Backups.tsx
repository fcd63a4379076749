import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function BackupsSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
