// Which panel each section shows.
import { createElement, type ComponentType } from 'react';
import { slotComponent } from '../../shell/slots';
import type { SectionId, SectionProps } from './sectionMap';
import { recordAction } from './stores';
import { AdsSection } from './sections/Ads';
import { AntiAbuseSection } from './sections/AntiAbuse';
import { AuditSection } from './sections/Audit';
import { BackupsSection } from './sections/Backups';
import { BanishmentsSection } from './sections/Banishments';
import { BugsSection } from './sections/Bugs';
import { ContentSection } from './sections/Content';
import { DisplaySection } from './sections/Display';
import { FinancingSection } from './sections/Financing';
import { GroupsSection } from './sections/Groups';
import { HealthSection } from './sections/Health';
import { InvestigationsSection } from './sections/Investigations';
import { MediaSection } from './sections/Media';
import { OffersSection } from './sections/Offers';
import { PolicySection } from './sections/Policy';
import { StatsSection } from './sections/Stats';
import { StreamsSection } from './sections/Streams';
import { TicketsSection } from './sections/Tickets';
import { UsersSection } from './sections/Users';

/** What a section another area serves receives: the section and the
 *  console's action log, where it records what the staff member did. */
export interface ServedSectionProps extends SectionProps {
  recordAction: typeof recordAction;
}

declare module '../../shell/slots' {
  interface SlotProps {
    /** A section of the staff console served by the area that owns its
     *  commands (the games area's mini-games), by its section id. */
    staffConsoleSection: ServedSectionProps;
  }
}

function served(Piece: ComponentType<ServedSectionProps>): ComponentType<SectionProps> {
  const Section = (props: SectionProps) => createElement(Piece, { ...props, recordAction });
  Section.displayName = `Served(${Piece.displayName ?? 'section'})`;
  return Section;
}

export const PANELS: Record<SectionId, ComponentType<SectionProps>> = {
  users: UsersSection,
  groups: GroupsSection,
  content: ContentSection,
  banishments: BanishmentsSection,
  tickets: TicketsSection,
  streams: StreamsSection,
  health: HealthSection,
  backups: BackupsSection,
  policy: PolicySection,
  antiabuse: AntiAbuseSection,
  ads: AdsSection,
  offers: OffersSection,
  audit: AuditSection,
  stats: StatsSection,
  financing: FinancingSection,
  minigames: served(slotComponent('staffConsoleSection', 'minigames')),
  investigations: InvestigationsSection,
  media: MediaSection,
  bugs: BugsSection,
  display: DisplaySection,
};
