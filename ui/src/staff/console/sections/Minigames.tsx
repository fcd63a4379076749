import { SectionPlaceholder } from '../Placeholder';
import type { SectionProps } from '../sectionMap';

export function MinigamesSection({ section }: SectionProps) {
  return <SectionPlaceholder section={section} />;
}
