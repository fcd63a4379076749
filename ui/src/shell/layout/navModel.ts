// Scopes, tabs and main views of the navigation, and the lazily loaded
// screen behind each of them. A chunk is fetched the first time its screen
// is shown and stays loaded.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

const chunk = <K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K): LazyExoticComponent<ComponentType> =>
  lazy(() => load().then((m) => ({ default: m[name] })));

export const screens = {
  GlobeNebula: chunk(() => import('../../social/screens/GlobeNebula'), 'GlobeNebula'),
  Streaming: chunk(() => import('../../streaming/screens/Streaming'), 'Streaming'),
  GameStats: chunk(() => import('../../competition/screens/GameStats'), 'GameStats'),
  Parties: chunk(() => import('../../parties/screens/Parties'), 'Parties'),
  DiscoverPanel: chunk(() => import('../../social/screens/DiscoverPanel'), 'DiscoverPanel'),
  AIHub: chunk(() => import('../../ai/screens/AIHub'), 'AIHub'),
  MiniGamesHub: chunk(() => import('../../games/screens/MiniGamesHub'), 'MiniGamesHub'),
  CalendarHub: chunk(() => import('../../groups/screens/CalendarHub'), 'CalendarHub'),
  AppsScope: chunk(() => import('../screens/AppsScope'), 'AppsScope'),
  AdminShell: chunk(() => import('../../staff/screens/AdminShell'), 'AdminShell'),
  Globe: chunk(() => import('../../groups/screens/Globe'), 'Globe'),
  FriendsScope: chunk(() => import('../../social/screens/FriendsScope'), 'FriendsScope'),
  Feed: chunk(() => import('../../social/screens/Feed'), 'Feed'),
  Groupes: chunk(() => import('../../groups/screens/Groupes'), 'Groupes'),
  NotifPanel: chunk(() => import('../../social/screens/NotifPanel'), 'NotifPanel'),
  Settings: chunk(() => import('../../accounts/screens/Settings'), 'Settings'),
};
export type ScreenName = keyof typeof screens;

export interface ScopeDef { id: string; label: string; key: string; hint: string; screen: ScreenName | 'parties-pane'; staffOnly?: boolean }

export const SCOPES: ScopeDef[] = [
  { id: 'globe', label: 'Globe', key: '1', hint: 'Vue monde 3D', screen: 'GlobeNebula' },
  { id: 'media', label: 'Médias', key: '2', hint: 'Hub Médias unifié — vidéos, lives, journaux, articles', screen: 'Streaming' },
  { id: 'stats', label: 'Stats', key: '3', hint: 'Game stats & trophées', screen: 'GameStats' },
  { id: 'servers', label: 'Parties', key: '4', hint: 'Parties · sessions de jeu', screen: 'parties-pane' },
  { id: 'discover', label: 'Discover', key: '5', hint: 'Explorer Qu3nzo', screen: 'DiscoverPanel' },
  { id: 'ai', label: 'AI', key: '6', hint: 'Companion IA', screen: 'AIHub' },
  { id: 'minigames', label: 'Mini-Games', key: '7', hint: '20 jeux solo · multi · party', screen: 'MiniGamesHub' },
  { id: 'calendar', label: 'Calendrier', key: '8', hint: 'Calendrier & événements (RSVP)', screen: 'CalendarHub' },
  { id: 'apps', label: 'Applications', key: '9', hint: 'Toutes les apps Qu3nzo', screen: 'AppsScope' },
  { id: 'admin', label: 'Administration', key: '0', hint: 'Staff Qu3nzo — modération & ops', screen: 'AdminShell', staffOnly: true },
];

/** Scopes reached from other screens rather than from the selector. */
export const EXTRA_SCOPE_SCREENS: Record<string, ScreenName> = { forum: 'Globe', friends: 'FriendsScope', dms: 'FriendsScope' };

export const TAB_SCREENS: Partial<Record<string, ScreenName | 'groups-pane' | 'profile'>> = {
  riror: 'Feed', groupes: 'groups-pane', amis: 'FriendsScope', notifs: 'NotifPanel', profile: 'profile',
};

export const BOTTOM_NAV = [
  { id: 'globe', label: 'Globe' },
  { id: 'riror', label: 'Riror' },
  { id: 'create', label: 'Créer' },
  { id: 'groupes', label: 'Groupes' },
  { id: 'amis', label: 'Amis' },
] as const;

export const MAIN_VIEWS: Record<string, { title: string; chunk: string }> = {
  aihub: { title: 'AI Hub', chunk: 'AIHub' },
  aiimage: { title: 'AI Hub · Image', chunk: 'AIHub' },
  aivideo: { title: 'AI Hub · Vidéo', chunk: 'AIHub' },
  aiwhisper: { title: 'AI Hub · Whisper', chunk: 'AIHub' },
  ollama: { title: 'AI Hub · Ollama', chunk: 'AIHub' },
  weather: { title: 'Météo', chunk: 'Weather' },
  tournaments: { title: 'Tournois', chunk: 'Tournaments' },
  rustplus: { title: 'Rust+', chunk: 'RustPlus' },
  tickets: { title: 'Tickets', chunk: 'Tickets' },
  events: { title: 'Événements', chunk: 'Events' },
  calendar: { title: 'Calendrier', chunk: 'Calendar' },
  gamesnap: { title: 'Dido Deru Razeze', chunk: 'GameSnap' },
  squadvpn: { title: 'Zader EDA', chunk: 'SquadVPN' },
  voicedm: { title: 'Voice DM', chunk: 'VoiceDM' },
  trophywall: { title: 'Trophy Wall 3D', chunk: 'TrophyWall' },
  verifications: { title: 'Vérifications · Admin', chunk: 'Verifications' },
  tierhub: { title: 'Tier Hub', chunk: 'TierHub' },
  promptlibrary: { title: 'AI Prompt Library', chunk: 'PromptLibrary' },
  minigameshub: { title: 'Mini-Games · Bibliothèque', chunk: 'MiniGamesHub' },
  dockerhub: { title: 'Docker · Game Servers', chunk: 'DockerHub' },
  dockerimages: { title: 'Docker · Image Library', chunk: 'DockerImageLibrary' },
  dockerdiscovery: { title: 'Docker · Server Discovery', chunk: 'DockerDiscovery' },
  dockerbackups: { title: 'Docker · Backups & Migration', chunk: 'DockerBackups' },
  matchmaking: { title: 'Matchmaking · Queue & ELO', chunk: 'Matchmaking' },
  anticheat: { title: 'Intégrité · Anti-Cheat', chunk: 'AntiCheat' },
  leagues: { title: 'Ligues · Ladder · Tournois', chunk: 'Leagues' },
  parties: { title: 'Parties · Tous les types', chunk: 'Parties' },
  admin: { title: 'Admin', chunk: 'AdminShell' },
  editor: { title: 'Editor · Atelier de création', chunk: 'EditorScope' },
};

export type Breakpoint = 'xs' | 'sm' | 'md' | 'lg' | 'xl';
export function breakpointOf(width: number | undefined): Breakpoint {
  const w = width ?? 1280;
  if (w >= 1920) return 'xl';
  if (w >= 1280) return 'lg';
  if (w >= 768) return 'md';
  if (w >= 480) return 'sm';
  return 'xs';
}

export type DeepLink = { kind: 'open-profile' | 'open-post' | 'open-channel' | 'open-group' | 'open-event' | 'open-asso' | 'open-stream' | 'open-media' | 'open-route'; id?: string; section?: string };

export function navigate(detail: DeepLink) {
  window.dispatchEvent(new CustomEvent('qu3nzo:navigate', { detail }));
}
export function onNavigate(handler: (d: DeepLink) => void) {
  const h = (e: Event) => handler((e as CustomEvent<DeepLink>).detail);
  window.addEventListener('qu3nzo:navigate', h);
  return () => window.removeEventListener('qu3nzo:navigate', h);
}
