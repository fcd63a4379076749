// Which panel each section shows.
import type { ComponentType } from 'react';
import type { SectionId, SectionProps } from './sectionMap';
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
import { MinigamesSection } from './sections/Minigames';
import { OffersSection } from './sections/Offers';
import { PolicySection } from './sections/Policy';
import { StatsSection } from './sections/Stats';
import { StreamsSection } from './sections/Streams';
import { TicketsSection } from './sections/Tickets';
import { UsersSection } from './sections/Users';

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
  minigames: MinigamesSection,
  investigations: InvestigationsSection,
  media: MediaSection,
  bugs: BugsSection,
  display: DisplaySection,
};
