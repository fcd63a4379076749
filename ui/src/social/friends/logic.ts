// What the friends area computes from the stores: names, presence labels,
// the grouping of the friends tab, suggestion lines and error summaries.
import type { FriendEntry, FriendPresence, HydrationError } from '../stores/friends';
import { shownName } from '../stores/friends';
import { tr } from '../../shell/i18n/tr';

export const PRESENCE_LABEL: Record<FriendPresence, string> = {
  online: 'En ligne',
  'in-game': 'En jeu',
  streaming: 'En stream',
  idle: 'Inactif',
  dnd: 'Ne pas déranger',
  offline: 'Hors ligne',
};

/** The presence line of a friend in the interface language; a stream names
 *  its game. */
export function presenceLine(presence: FriendPresence, game: string | undefined): string {
  if (presence === 'streaming' && game) return tr('status.streamingOn', 'Stream sur {{game}}', { game });
  if (presence === 'in-game' && game) return game;
  return tr(`friendsScreen.presence.${presence}`, PRESENCE_LABEL[presence]);
}

/** The hue of the initials' disc: a 31-multiplier hash of the id. */
export function hueOf(id: string): number {
  let h = 0;
  for (const c of id) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  return h % 360;
}

const fold = (s: string) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

export type FriendGroup = 'in-game' | 'online' | 'offline';
export const GROUP_TITLES: Record<FriendGroup, string> = { 'in-game': 'En jeu', online: 'En ligne', offline: 'Hors ligne' };

export interface FriendsView { presence: Record<string, FriendPresence>; currentGame: Record<string, string> }

/** The friends tab: matched on the name or the current game, offline ones
 *  hidden on request, sorted by name ignoring case and accents, grouped. */
export function groupFriends(friends: FriendEntry[], view: FriendsView, query: string, onlineOnly: boolean): { group: FriendGroup; items: FriendEntry[] }[] {
  const q = fold(query.trim());
  const presenceOf = (f: FriendEntry) => view.presence[f.userId] ?? 'offline';
  const shown = friends.filter((f) => {
    if (onlineOnly && presenceOf(f) === 'offline') return false;
    if (!q) return true;
    return fold(shownName(f)).includes(q) || fold(f.pseudo).includes(q) || fold(view.currentGame[f.userId] ?? '').includes(q);
  });
  shown.sort((a, b) => shownName(a).localeCompare(shownName(b), 'fr', { sensitivity: 'base' }));
  const groupOf = (f: FriendEntry): FriendGroup => {
    const p = presenceOf(f);
    if (p === 'in-game' || p === 'streaming') return 'in-game';
    return p === 'offline' ? 'offline' : 'online';
  };
  return (['in-game', 'online', 'offline'] as FriendGroup[]).map((group) => ({ group, items: shown.filter((f) => groupOf(f) === group) })).filter((g) => g.items.length > 0);
}

export const onlineCount = (friends: FriendEntry[], presence: Record<string, FriendPresence>) => friends.filter((f) => (presence[f.userId] ?? 'offline') !== 'offline').length;

/** "3 amis communs · Kai, Lune…": the count and up to two names. */
export function mutualLine(mutualIds: string[], nameOf: (id: string) => string | null): string {
  const n = mutualIds.length;
  if (n === 0) return '';
  const names = mutualIds.map(nameOf).filter((x): x is string => !!x);
  const head = tr('friendsScreen.mutual', n > 1 ? '{{count}} amis communs' : '{{count}} ami commun', { count: n });
  if (names.length === 0) return head;
  return `${head} · ${names.slice(0, 2).join(', ')}${n > 2 ? '…' : ''}`;
}

/** The lists as the user knows them (the store's keys stay inside). */
const LIST_NAMES: Record<HydrationError['list'], [key: string, french: string]> = {
  friends: ['friendsScreen.lists.friends', 'Amis'],
  'requests-in': ['friendsScreen.lists.requestsIn', 'Demandes reçues'],
  'requests-out': ['friendsScreen.lists.requestsOut', 'Demandes envoyées'],
  blocked: ['friendsScreen.lists.blocked', 'Bloqués'],
  suggestions: ['friendsScreen.lists.suggestions', 'Suggestions'],
  graph: ['friendsScreen.lists.graph', 'Abonnements'],
};

/** "Hydratation partielle — 2 listes en erreur" and up to four lines: the
 *  lists named in the user's language, a colon and the message. Lists that
 *  failed for the same reason share one line; when several failed and all
 *  for one reason, the line is the message alone (a lost database says so
 *  once, not five times). */
export function hydrationSummary(errors: HydrationError[]): { title: string; lines: string[] } | null {
  if (errors.length === 0) return null;
  const n = errors.length;
  const title = n > 1
    ? tr('friendsScreen.partial.many', 'Hydratation partielle — {{count}} listes en erreur', { count: n })
    : tr('friendsScreen.partial.one', 'Hydratation partielle — 1 liste en erreur');
  const byMessage = new Map<string, HydrationError['list'][]>();
  for (const e of errors) byMessage.set(e.message, [...(byMessage.get(e.message) ?? []), e.list]);
  if (byMessage.size === 1 && n > 1) return { title, lines: [errors[0].message] };
  const name = (list: HydrationError['list']) => tr(...LIST_NAMES[list]);
  const lines = [...byMessage].slice(0, 4).map(([message, lists]) => tr('friendsScreen.partial.line', '{{lists}} : {{message}}', { lists: lists.map(name).join(', '), message }));
  return { title, lines };
}

/** The unread badge: above 9 reads "9+". */
export const unreadBadge = (n: number) => (n > 9 ? '9+' : n > 0 ? String(n) : '');

export const isBackendId = (id: string) => /^\d+$/.test(id) && Number(id) > 0;
