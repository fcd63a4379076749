// Pure rules of the discover panel: the discovered people and groups as the
// cards read them, the search and tag filter, the suggestions, the relation
// badges and the buddy finder's entry (the "Jouer" tab is the parties area's).
import type { GlobalSearchUser, GroupSummary } from '../../generated/groups.records';
import type { BuddyEntry as BuddyEntryRecord, BuddyStatus as BuddyStatusRecord } from '../../generated/parties.records';
import { compactCount } from '../../shell/layout/search';

/** An empty text as no value. */
const orNull = (v: string | null) => v || null;

export interface DiscoveredUser {
  userId: string;
  pseudo: string;
  bio: string;
  tags: string[];
  followers: number;
  friends: number;
  avatarUrl: string | null;
  bannerUrl: string | null;
  tier: string | null;
  status: string;
  city: string | null;
  country: string | null;
  countryCode: string | null;
}

export interface DiscoveredGroup {
  groupId: string;
  name: string;
  description: string;
  tags: string[];
  members: number;
  online: number;
  iconUrl: string | null;
  category: string;
}

/** One player of the global search: the tier as a tag unless normal, "anonyme" without a name. */
export function userFromRow(r: GlobalSearchUser): DiscoveredUser {
  const shownTier = r.tier && r.tier !== 'normal' ? r.tier : null;
  return {
    userId: String(r.user_id),
    pseudo: r.username || 'anonyme',
    bio: '',
    tags: shownTier ? [shownTier] : [],
    followers: r.follower_count,
    friends: r.friend_count,
    avatarUrl: orNull(r.avatar_url),
    bannerUrl: orNull(r.banner_url),
    tier: shownTier,
    status: r.status || 'offline',
    city: orNull(r.city),
    country: orNull(r.country),
    countryCode: orNull(r.country_code),
  };
}

/** One public group. */
export function groupFromRow(r: GroupSummary): DiscoveredGroup {
  return {
    groupId: r.id,
    name: r.name,
    description: r.description ?? '',
    tags: [],
    members: r.member_count,
    online: 0,
    iconUrl: orNull(r.icon_url),
    category: 'gaming',
  };
}

export const usersFromRows = (rows: GlobalSearchUser[]) => rows.map(userFromRow);
export const groupsFromRows = (rows: GroupSummary[]) => rows.map(groupFromRow);

// ---- search and tags ---------------------------------------------------------

/** The app-wide search text as the panel compares it. */
export const searchKey = (query: string) => query.trim().toLowerCase();

export interface Searchable { name: string; about: string; tags: string[] }
export const userSearchable = (u: DiscoveredUser): Searchable => ({ name: u.pseudo, about: u.bio, tags: u.tags });
export const groupSearchable = (g: DiscoveredGroup): Searchable => ({ name: g.name, about: g.description, tags: g.tags });

/** The 10 most frequent tags of a list, most frequent first (first seen first on a tie). */
export function topTags(items: readonly Searchable[], max = 10): string[] {
  const counts = new Map<string, number>();
  for (const item of items) for (const tag of new Set(item.tags)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).slice(0, max).map(([tag]) => tag);
}

/** A match holds the text in its name, its about line or one of its tags,
 *  and carries the active tag. */
export function matches(item: Searchable, key: string, tag: string | null): boolean {
  if (tag && !item.tags.includes(tag)) return false;
  if (!key) return true;
  const has = (s: string) => s.toLowerCase().includes(key);
  return has(item.name) || has(item.about) || item.tags.some(has);
}

/** The heading of the filtered list. */
export function resultsHeading(key: string, tag: string | null): string {
  if (key && tag) return `« ${key} » · #${tag}`;
  if (tag) return `#${tag}`;
  return `« ${key} »`;
}

// ---- relations -------------------------------------------------------------

export type Relation = 'friend' | 'following' | 'follower' | null;
export const RELATION_BADGES: Record<Exclude<Relation, null>, { label: string; legend: string; colour: string }> = {
  friend: { label: 'Ami', legend: 'Ami', colour: '#22c55e' },
  following: { label: 'Suivi', legend: 'Tu suis', colour: '#3b82f6' },
  follower: { label: 'Te suit', legend: 'Te suit', colour: '#a855f7' },
};
export const MY_GROUP_BADGE = { label: 'Mon groupe', colour: '#f59e0b' };

export interface Viewer { friends: ReadonlySet<string>; following: ReadonlySet<string>; followers: ReadonlySet<string> }

export function relationOf(userId: string, viewer: Viewer): Relation {
  if (viewer.friends.has(userId)) return 'friend';
  if (viewer.following.has(userId)) return 'following';
  if (viewer.followers.has(userId)) return 'follower';
  return null;
}

/** People to suggest: not the viewer, not a friend, not followed, not marked
 *  here; the most befriended first, then the most followed. */
export function suggestedUsers(users: readonly DiscoveredUser[], viewerId: string | null, viewer: Viewer, marked: ReadonlySet<string>): DiscoveredUser[] {
  return users
    .filter((u) => u.userId !== viewerId && !viewer.friends.has(u.userId) && !viewer.following.has(u.userId) && !marked.has(u.userId))
    .sort((a, b) => b.friends - a.friends || b.followers - a.followers);
}

/** Groups to suggest: not marked joined, the most active first. */
export const activeGroups = (groups: readonly DiscoveredGroup[], joined: ReadonlySet<string>) =>
  groups.filter((g) => !joined.has(g.groupId)).sort((a, b) => b.online - a.online);

/** "1 suivi", "2 suivis". */
export const plural = (n: number, word: string) => `${n} ${word}${n >= 2 ? 's' : ''}`;

export const shortCount = compactCount;

// ---- buddy finder ------------------------------------------------------------

export type BuddyStatus = 'waiting' | 'matched' | 'cancelled' | 'ended';
export interface BuddyEntry { id: number; status: BuddyStatus; gameSlug: string | null; language: string | null; joinedAt: string }
export interface BuddyPartner { userId: string; pseudo: string; avatarUrl: string | null }

const BUDDY_STATUSES: readonly BuddyStatus[] = ['waiting', 'matched', 'cancelled', 'ended'];

export function buddyEntryFromRow(r: BuddyEntryRecord): BuddyEntry {
  const status = r.status as BuddyStatus;
  return {
    id: r.id,
    status: BUDDY_STATUSES.includes(status) ? status : 'waiting',
    gameSlug: r.game_slug || null,
    language: r.language || null,
    joinedAt: r.joined_at,
  };
}

/** The status answer: null when the player never joined. */
export function buddyStatusFromAnswer(r: BuddyStatusRecord | null): { entry: BuddyEntry; partner: BuddyPartner | null } | null {
  if (!r) return null;
  const p = r.partner;
  return { entry: buddyEntryFromRow(r.queue), partner: p ? { userId: String(p.user_id), pseudo: p.pseudo, avatarUrl: p.avatar_url || null } : null };
}

export type BuddyPhase = 'idle' | 'waiting' | 'matched';
export const phaseOf = (entry: BuddyEntry | null): BuddyPhase => (entry?.status === 'waiting' ? 'waiting' : entry?.status === 'matched' ? 'matched' : 'idle');

/** Seconds since a "YYYY-MM-DDTHH:MM:SSZ" time, never below 0; null when unreadable. */
export function secondsSince(joinedAt: string, now: number): number | null {
  const at = Date.parse(joinedAt);
  if (!joinedAt || Number.isNaN(at)) return null;
  return Math.max(0, Math.floor((now - at) / 1000));
}
