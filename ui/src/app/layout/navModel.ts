// Scopes, tabs and the bottom navigation, and where each of them leads. The
// screens themselves are registered by the areas (../areas).
import type { ScreenName } from '../areas';
import { breakpointOf, type Breakpoint } from '../../shell/kit/breakpoints';

export { breakpointOf, type Breakpoint };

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

export const TAB_SCREENS: Partial<Record<string, ScreenName | 'groups-pane'>> = {
  riror: 'Feed', groupes: 'groups-pane', amis: 'FriendsScope', notifs: 'NotifPanel', profile: 'ProfilePanel',
};

export const BOTTOM_NAV = [
  { id: 'globe', label: 'Globe' },
  { id: 'riror', label: 'Riror' },
  { id: 'create', label: 'Créer' },
  { id: 'groupes', label: 'Groupes' },
  { id: 'amis', label: 'Amis' },
] as const;

type Translate = (key: string, french: string) => string;

/** A tab of its own (the bottom bar's, the notifications, the profile) by its
 *  name in the interface's language; null for the tabs that show the scope. */
export function tabLabel(t: Translate, tab: string): string | null {
  if (tab === 'notifs') return t('layout.notifsTab', 'Notifications');
  if (tab === 'profile') return t('layout.profileTab', 'Profil');
  const item = BOTTOM_NAV.find((b) => b.id === tab && b.id !== 'globe' && b.id !== 'create');
  return item ? t(`bottomNav.${item.id}`, item.label) : null;
}

/** A scope by its name in the interface's language (an unknown one by its id). */
export function scopeLabel(t: Translate, scope: string): string {
  const current = SCOPES.find((s) => s.id === scope);
  return current ? t(`scope.${current.id}`, current.label) : scope;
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
