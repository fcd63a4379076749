// The console's sections in menu order. The step number is only shown by the
// placeholder of a section whose panel is not there yet.
export const SECTION_IDS = [
  'users', 'groups', 'content', 'banishments', 'tickets', 'streams', 'health', 'backups', 'policy', 'antiabuse',
  'ads', 'offers', 'audit', 'stats', 'financing', 'minigames', 'investigations', 'media', 'bugs', 'display',
] as const;
export type SectionId = (typeof SECTION_IDS)[number];

const STEPS: Record<SectionId, number> = {
  users: 81, groups: 82, content: 83, banishments: 0, tickets: 83, streams: 84, health: 85, backups: 86, policy: 139,
  antiabuse: 150, ads: 151, offers: 0, audit: 86, stats: 88, financing: 0, minigames: 0, investigations: 0, media: 0,
  bugs: 0, display: 0,
};

export interface SectionDef { id: SectionId; step: number }
export const SECTIONS: SectionDef[] = SECTION_IDS.map((id) => ({ id, step: STEPS[id] }));

export const isSectionId = (v: unknown): v is SectionId => typeof v === 'string' && (SECTION_IDS as readonly string[]).includes(v);

/** A stored id no longer in the list falls back to the first section. */
export const sectionOrFirst = (v: unknown): SectionId => (isSectionId(v) ? v : SECTION_IDS[0]);

/** What every section panel receives from the shell. */
export interface SectionProps { section: SectionDef }
