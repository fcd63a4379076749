// Which server sections a dedicated channel shows, in their fixed order.
import type { PartyType } from '../../parties';

export type SectionId = 'rcon' | 'config' | 'stats' | 'players' | 'live' | 'mods' | 'map' | 'ftp' | 'folder' | 'install';

export const SECTION_LABEL: Record<SectionId, string> = {
  rcon: 'RCON',
  config: 'Configuration',
  stats: 'Stats',
  players: 'Joueurs',
  live: 'Match en direct',
  mods: 'Mods',
  map: 'Carte',
  ftp: 'FTP',
  folder: 'Dossier',
  install: 'Install',
};

export const SECTION_ORDER: readonly SectionId[] = ['rcon', 'config', 'stats', 'players', 'live', 'mods', 'map', 'ftp', 'folder', 'install'];

/** Console games whose players have statistics screens. */
const STATS_GAMES = new Set(['minecraft', 'cs2', 'palworld']);

export interface SectionInputs {
  partyType: PartyType;
  isAdmin: boolean;
  isHost: boolean;
  /** The game's slug as the party names it, or null. */
  gameSlug: string | null;
  /** The console game: the configured one, else the one guessed from the slug. */
  game: string;
  /** A local server with a map web service was detected. */
  mapDetected: boolean;
}

const isEtlegacySlug = (slug: string) => /etl|legacy|wolfen|enemyterritory/.test(slug) || slug === 'et';

export function visibleSections(i: SectionInputs): SectionId[] {
  const slug = (i.gameSlug ?? '').trim().toLowerCase();
  const shown: Record<SectionId, boolean> = {
    rcon: i.isAdmin,
    config: i.isAdmin,
    stats: STATS_GAMES.has(i.game),
    players: true,
    live: i.game === 'etlegacy' || (slug !== '' && isEtlegacySlug(slug)),
    mods: slug.includes('minecraft'),
    map: i.mapDetected,
    ftp: i.partyType === 'dedicated' && i.isAdmin,
    folder: i.partyType === 'dedicated_local' && i.isAdmin,
    install: i.isHost,
  };
  return SECTION_ORDER.filter((s) => shown[s]);
}

/** The selected section while it stays visible, else the first visible one. */
export function settleSection(selected: SectionId | null, visible: SectionId[]): SectionId | null {
  if (selected && visible.includes(selected)) return selected;
  return visible[0] ?? null;
}
