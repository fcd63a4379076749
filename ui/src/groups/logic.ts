// Pure rules of the group list and the group page: how rows become group
// summaries, how an invitation text becomes a code, how lists are filtered
// and ordered, how a home layout is read and how members are sorted.
import type { ActivityItem as ActivityRecord, GroupSummary as GroupSummaryRecord, MemberCustomRole, MemberWithRoles } from '../generated/groups.records';
import type { GroupSummary } from './stores/groups';
import { timeAgo } from '../shell/i18n/time';

type Row = Record<string, unknown>;
/** A text of a record, blank or absent as none. */
const strOrNull = (v: string | null | undefined): string | null => (v && v.trim() !== '' ? v : null);

export type GroupRole = 'owner' | 'admin' | 'moderator' | 'member' | 'guest';
export interface GroupRow extends GroupSummary {
  role: GroupRole;
  memberCount: number;
  description: string | null;
}

const ROLES: GroupRole[] = ['owner', 'admin', 'moderator', 'member', 'guest'];
export const readRole = (v: string | undefined): GroupRole => (ROLES.includes(v as GroupRole) ? (v as GroupRole) : 'member');

/** What a group row shows: a list answers all of it, a card or a preview
 *  part of it. */
export type GroupFields = Pick<GroupSummaryRecord, 'id' | 'name' | 'icon_url' | 'description'> & Partial<GroupSummaryRecord>;

/** A group of `group_my_list` or `group_browse_public` (or a card) as the
 *  screens use it; a blank text reads as none. */
export function rowToGroup(r: GroupFields): GroupRow {
  return {
    id: r.id,
    name: r.name,
    iconUrl: strOrNull(r.icon_url),
    ownerId: strOrNull(r.owner_id),
    bannerUrl: strOrNull(r.banner_url),
    themeAccent: strOrNull(r.theme_accent),
    isOfficial: r.is_official === true,
    themeConfig: strOrNull(r.theme_config),
    homeConfig: strOrNull(r.home_config),
    kind: r.kind === 'game' ? 'game' : 'community',
    role: readRole(r.role),
    memberCount: r.member_count ?? 0,
    description: strOrNull(r.description),
  };
}

/** The invitation code in a pasted text: what follows the last "/" (the
 *  whole text when there is none, or when the text ends with "/"). */
export function inviteCodeOf(input: string): string {
  const text = input.trim();
  const slash = text.lastIndexOf('/');
  if (slash < 0) return text;
  const after = text.slice(slash + 1);
  return after === '' ? text : after;
}

/** The script token the join security may ask for. */
export const joinScriptToken = (code: string, now = Date.now()) => `t1:${now.toString(36)}:${code.slice(0, 8)}`;

export const PENDING_PREFIX = 'PENDING_APPROVAL:';
/** The waiting status of a join that awaits approval, or null for a real
 *  failure. */
export const pendingStatusOf = (message: string): string | null => (message.startsWith(PENDING_PREFIX) ? message.slice(PENDING_PREFIX.length).trim() : null);

export type ListScope = 'mine' | 'joined' | 'public';
export const scopeOfRole = (role: GroupRole): ListScope => (role === 'owner' || role === 'admin' ? 'mine' : 'joined');

/** Rows of one scope: owners and admins in `mine`, members and moderators in
 *  `joined` (favourites first, filtered by name or description); the public
 *  result stands as the server gave it. */
export function rowsOfScope(rows: GroupRow[], scope: ListScope, search: string, favourites: readonly string[]): GroupRow[] {
  if (scope === 'public') return rows;
  const wanted = scope === 'mine' ? ['owner', 'admin'] : ['member', 'moderator'];
  const q = search.trim().toLowerCase();
  const kept = rows.filter((r) => wanted.includes(r.role) && (!q || r.name.toLowerCase().includes(q) || (r.description ?? '').toLowerCase().includes(q)));
  const fav = new Set(favourites);
  return [...kept.filter((r) => fav.has(r.id)), ...kept.filter((r) => !fav.has(r.id))];
}

/** A group name typed to confirm a deletion matches when both sides agree
 *  once trimmed. */
export const deleteNameMatches = (typed: string, name: string) => typed.trim() === name.trim() && typed.trim() !== '';

/** Two letters standing for a group without an icon. */
export const iconLetters = (name: string) => (Array.from(name.trim()).slice(0, 2).join('').toUpperCase() || 'QZ');

/** An accent colour is used only as "#" and 3 to 8 hexadecimal digits. */
export const safeAccent = (v: string | null | undefined, fallback = '#00ff9d') => (v && /^#[0-9a-fA-F]{3,8}$/.test(v.trim()) ? v.trim() : fallback);

/** A stored icon: an emoji of at most 4 characters is shown as text. */
export const emojiIcon = (icon: string | null | undefined) => (icon && Array.from(icon.trim()).length <= 4 ? icon.trim() : null);

// ---- home layout ------------------------------------------------------

export const HOME_BLOCKS = ['hero', 'stats', 'activity', 'members', 'parties', 'forum', 'events', 'journaux', 'tournois', 'recruitment'] as const;
export type HomeBlock = (typeof HOME_BLOCKS)[number];
export interface HomeItem { id: HomeBlock; colSpan: 4 | 6 | 8 | 12 }
export const DEFAULT_HOME: HomeItem[] = HOME_BLOCKS.map((id) => ({ id, colSpan: 12 }));

const span = (v: unknown): HomeItem['colSpan'] => ([4, 6, 8, 12].includes(Number(v)) && typeof v === 'number' ? (v as HomeItem['colSpan']) : 12);

/** The home layout of a group: its own only for an official group with a
 *  valid configuration, else the default. */
export function homeLayout(group: Pick<GroupSummary, 'isOfficial' | 'homeConfig'>): HomeItem[] {
  if (!group.isOfficial || !group.homeConfig) return DEFAULT_HOME;
  let parsed: unknown;
  try {
    parsed = JSON.parse(group.homeConfig);
  } catch {
    return DEFAULT_HOME;
  }
  if (!parsed || typeof parsed !== 'object') return DEFAULT_HOME;
  const o = parsed as { items?: unknown; blocks?: unknown };
  const raw: { id: unknown; span: unknown }[] = Array.isArray(o.items)
    ? o.items.filter((i): i is Row => !!i && typeof i === 'object').map((i) => ({ id: i.id, span: i.col_span }))
    : Array.isArray(o.blocks)
      ? o.blocks.map((id) => ({ id, span: 12 }))
      : [];
  const seen = new Set<string>();
  const out: HomeItem[] = [];
  for (const { id, span: s } of raw) {
    if (typeof id !== 'string' || !HOME_BLOCKS.includes(id as HomeBlock) || seen.has(id)) continue;
    seen.add(id);
    out.push({ id: id as HomeBlock, colSpan: span(s) });
  }
  return out.length ? out : DEFAULT_HOME;
}

// ---- times --------------------------------------------------------------

/** "à l’instant", minutes then hours ago in the interface language; with
 *  `long`, days ago below a week, then the day. */
export function relativeTime(iso: string, now = Date.now(), long = false): string {
  return timeAgo(Date.parse(iso), { now, upTo: long ? 'day' : 'hour' });
}

export interface ActivityItem { kind: string; ts: string; actorId: string; actorPseudo: string; actorAvatar: string | null; targetId: string; targetTitle: string | null }
// The feed's shape: camelCase keys, a join's missing target as an empty id.
export const activityFromRow = (r: ActivityRecord): ActivityItem => ({
  kind: r.kind,
  ts: r.ts,
  actorId: r.actor_id,
  actorPseudo: r.actor_pseudo,
  actorAvatar: strOrNull(r.actor_avatar),
  targetId: r.target_id ?? '',
  targetTitle: r.target_title,
});
/** Events of the last 24 hours with a readable time. */
export const lastDay = (items: ActivityItem[], now = Date.now()) => items.filter((i) => Number.isFinite(Date.parse(i.ts)) && now - Date.parse(i.ts) <= 1440 * 60_000);

// ---- members ------------------------------------------------------------

export type MemberStatus = 'online' | 'away' | 'busy' | 'brb' | 'lunch' | 'phone' | 'invisible' | 'offline';
const STATUSES: MemberStatus[] = ['online', 'away', 'busy', 'brb', 'lunch', 'phone', 'invisible', 'offline'];
export type BaseRole = 'owner' | 'admin' | 'moderator' | 'member';
export type CustomRole = MemberCustomRole;
export interface GroupMember {
  userId: string; pseudo: string; nickname: string; avatarUrl: string | null; bannerUrl: string | null; trustScore: number;
  status: MemberStatus; lastLoginAt: string | null; baseRole: BaseRole; gameRole: string | null; tier: 'owner' | 'official' | 'contributor' | 'normal';
  usernameStyle: string | null; customRoles: CustomRole[];
}

/** A member as the screens use it: the known statuses, ranks and tiers, a
 *  role without colour in grey. The query turns an empty nickname into the
 *  pseudo but does not trim it, and reads the profile's avatar and banner as
 *  stored (they may be empty): a blank one of these is none here. */
export function memberFromRow(r: MemberWithRoles): GroupMember {
  const gameRole = r.game_role?.trim() ? r.game_role.trim() : null;
  return {
    userId: r.user_id,
    pseudo: r.pseudo,
    nickname: strOrNull(r.nickname) ?? r.pseudo,
    avatarUrl: strOrNull(r.avatar_url),
    bannerUrl: strOrNull(r.banner_url),
    trustScore: r.trust_score,
    status: STATUSES.includes(r.status as MemberStatus) ? (r.status as MemberStatus) : 'offline',
    lastLoginAt: r.last_login_at,
    baseRole: (['owner', 'admin', 'moderator', 'member'] as const).includes(r.base_role as BaseRole) ? (r.base_role as BaseRole) : 'member',
    gameRole,
    tier: (['owner', 'official', 'contributor'] as const).includes(r.tier as 'owner') ? (r.tier as GroupMember['tier']) : 'normal',
    usernameStyle: r.username_style,
    customRoles: r.custom_roles.map((c) => ({ id: c.id, name: c.name, color: strOrNull(c.color) ?? '#9ca3af', emoji: strOrNull(c.emoji), position: c.position })),
  };
}

/** Live presence of the friends store over the stored status. */
export function withLivePresence(status: MemberStatus, live: string | undefined): MemberStatus {
  if (!live) return status;
  if (live === 'online' || live === 'in-game') return 'online';
  if (live === 'idle') return 'away';
  if (live === 'dnd') return 'busy';
  return 'offline';
}

export type AvatarDot = 'online' | 'away' | 'dnd' | 'offline';
export const statusDot = (s: MemberStatus): AvatarDot => (s === 'online' ? 'online' : s === 'busy' ? 'dnd' : ['away', 'brb', 'lunch', 'phone'].includes(s) ? 'away' : 'offline');

const ROLE_ORDER: Record<BaseRole, number> = { owner: 0, admin: 1, moderator: 2, member: 3 };
/** Home block order: online first, then owner, admin, others. */
export const recentlyActive = (members: GroupMember[], n = 6) =>
  [...members].sort((a, b) => Number(b.status === 'online') - Number(a.status === 'online') || ROLE_ORDER[a.baseRole] - ROLE_ORDER[b.baseRole]).slice(0, n);

const presenceRank = (s: MemberStatus) => (s === 'online' ? 0 : ['away', 'brb', 'lunch', 'phone'].includes(s) ? 1 : s === 'busy' ? 2 : 3);
export type SidebarSection = 'owner' | 'admins' | 'modos' | 'members';
/** The sidebar's sections, each sorted online, away-like, busy, others, then
 *  by nickname. */
export function sidebarSections(members: GroupMember[]): Record<SidebarSection, GroupMember[]> {
  const out: Record<SidebarSection, GroupMember[]> = { owner: [], admins: [], modos: [], members: [] };
  for (const m of members) out[m.baseRole === 'owner' ? 'owner' : m.baseRole === 'admin' ? 'admins' : m.baseRole === 'moderator' ? 'modos' : 'members'].push(m);
  for (const list of Object.values(out)) list.sort((a, b) => presenceRank(a.status) - presenceRank(b.status) || a.nickname.localeCompare(b.nickname, 'fr'));
  return out;
}

export type StatusFilter = 'all' | 'online' | 'away' | 'offline';
export type TrustFilter = 'all' | 'verified' | 'standard' | 'low';
export function filterMembers(members: GroupMember[], f: { text: string; status: StatusFilter; role: BaseRole | 'all'; trust: TrustFilter }): GroupMember[] {
  const q = f.text.trim().toLowerCase();
  return members.filter((m) => {
    if (q && !m.nickname.toLowerCase().includes(q) && !m.pseudo.toLowerCase().includes(q)) return false;
    if (f.status === 'online' && m.status !== 'online') return false;
    if (f.status === 'away' && !['away', 'brb', 'lunch', 'phone', 'busy'].includes(m.status)) return false;
    if (f.status === 'offline' && !['offline', 'invisible'].includes(m.status)) return false;
    if (f.role !== 'all' && m.baseRole !== f.role) return false;
    if (f.trust === 'verified' && m.trustScore < 75) return false;
    if (f.trust === 'standard' && (m.trustScore < 50 || m.trustScore >= 75)) return false;
    if (f.trust === 'low' && m.trustScore >= 50) return false;
    return true;
  });
}

/** Hero tags: game names, else up to four channel names, as "#lower-case"
 *  without duplicates; at most six. */
export function heroTags(games: string[], channels: string[]): string[] {
  const source = games.length ? games : channels.slice(0, 4);
  return [...new Set(source.map((s) => `#${s.trim().toLowerCase().replace(/\s+/g, '-')}`).filter((s) => s.length > 1))].slice(0, 6);
}
