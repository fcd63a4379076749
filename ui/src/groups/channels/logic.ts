// The rules of the channels tab that need no screen: reading the rows the
// server sends, name normalisation, filters and sections, unread badges,
// the surfaces of the channel view and their gates, and the feed merge.
import type { ChannelCaps, ChannelCategory, ChannelRolePerm, ChannelSettings as ChannelSettingsRecord, GroupChannel } from '../../generated/groups.records';
import type { Post } from '../../social';
import type { BaseRole } from '../logic';
import { ROLE_LABEL, ROLE_RANK } from '../permissions';
import { tr } from '../../shell/i18n/tr';

const strOrNull = (v: string | null) => (v !== null && v.trim() !== '' ? v : null);

export type ChannelType = 'text' | 'voice';
export interface Channel {
  id: string; groupId: string; name: string; type: ChannelType; topic: string | null; position: number;
  categoryId: string | null; unreadCount: number; emoji: string | null; color: string | null;
}
export interface Category { id: string; groupId: string; name: string; color: string | null; position: number }

/** A channel as the screens use it: ids as text, a blank text as none. */
export function channelFromRow(r: GroupChannel): Channel {
  return {
    id: r.id, groupId: r.group_id, name: r.name, type: r.type === 'voice' ? 'voice' : 'text',
    topic: strOrNull(r.topic), position: r.position, categoryId: r.categoryId === null ? null : String(r.categoryId),
    unreadCount: Math.max(0, r.unreadCount), emoji: strOrNull(r.emoji), color: strOrNull(r.color),
  };
}
export const categoryFromRow = (r: ChannelCategory): Category => ({ id: String(r.id), groupId: r.groupId, name: r.name, color: strOrNull(r.color), position: r.position });

// ---- names -----------------------------------------------------------------

export const CHANNEL_NAME_MAX = 32;
export const TOPIC_MAX = 200;
export const CATEGORY_NAME_MAX = 64;
export const WARNING_MAX = 2000;

/** The name as it is stored: ASCII letters and digits in lower case, blanks,
 *  underscores and hyphens as single hyphens, everything else dropped. */
export function normalizeChannelName(input: string): string {
  let out = '';
  for (const ch of input.trim()) {
    if (/^[a-zA-Z0-9]$/.test(ch)) out += ch.toLowerCase();
    else if (ch === ' ' || ch === '_' || ch === '-') out += '-';
  }
  return out.replace(/-+/g, '-').replace(/^-|-$/g, '').slice(0, CHANNEL_NAME_MAX).replace(/-$/, '');
}

/** What "Sera enregistré sous :" shows, or null when nothing changes. */
export function savedAsHint(input: string): string | null {
  const trimmed = input.trim();
  const normal = normalizeChannelName(input);
  return trimmed && normal && normal !== trimmed ? normal : null;
}

export const isAnnouncement = (name: string) => /annonce|announce|news/.test(name.toLowerCase());

export const CHANNEL_COLOURS = ['#f43f5e', '#fb923c', '#facc15', '#4ade80', '#2dd4bf', '#38bdf8', '#818cf8', '#c084fc', '#f472b6'] as const;

// ---- list --------------------------------------------------------------------

export type TypeFilter = 'all' | 'text' | 'voice' | 'announcements';
export const TYPE_FILTERS: [TypeFilter, string][] = [['all', 'Tous'], ['text', 'Texte'], ['voice', 'Vocal'], ['announcements', 'Annonces']];
/** A filter's label in the interface language. */
export const typeFilterLabel = (value: TypeFilter, french: string) => tr(`groupChannels.filter.${value}`, french);
export type ChannelKind = 'voice' | 'announcement' | 'text';
export const kindOf = (c: Channel): ChannelKind => (c.type === 'voice' ? 'voice' : isAnnouncement(c.name) ? 'announcement' : 'text');

export function filterChannels(list: Channel[], filter: TypeFilter, search: string): Channel[] {
  const q = search.trim().toLowerCase();
  return list.filter((c) => {
    const kind = kindOf(c);
    if (filter === 'text' && kind !== 'text') return false;
    if (filter === 'voice' && kind !== 'voice') return false;
    if (filter === 'announcements' && kind !== 'announcement') return false;
    return !q || c.name.toLowerCase().includes(q) || (c.topic ?? '').toLowerCase().includes(q);
  });
}

export interface Section { key: string; title: string; category: Category | null; channels: Channel[] }
export const UNCATEGORISED = 'Tous les channels';

/** Uncategorised channels first, then one section per category in position
 *  order (empty ones too), then a section per unknown category id. */
export function sectionsOf(channels: Channel[], categories: Category[]): Section[] {
  const known = new Map(categories.map((c) => [c.id, c]));
  const sections: Section[] = [{ key: 'none', title: UNCATEGORISED, category: null, channels: channels.filter((c) => c.categoryId === null) }];
  for (const cat of [...categories].sort((a, b) => a.position - b.position)) sections.push({ key: `cat-${cat.id}`, title: cat.name, category: cat, channels: channels.filter((c) => c.categoryId === cat.id) });
  const orphans = [...new Set(channels.filter((c) => c.categoryId !== null && !known.has(c.categoryId)).map((c) => c.categoryId as string))];
  for (const id of orphans) sections.push({ key: `orphan-${id}`, title: `Catégorie #${id}`, category: null, channels: channels.filter((c) => c.categoryId === id) });
  return sections;
}

/** The admin panel's order: position, then name; categories in position order and "Sans catégorie" last. */
export function adminSections(channels: Channel[], categories: Category[]): Section[] {
  const sorted = [...channels].sort((a, b) => a.position - b.position || a.name.localeCompare(b.name));
  const known = new Set(categories.map((c) => c.id));
  const out: Section[] = [...categories].sort((a, b) => a.position - b.position).map((cat) => ({ key: `cat-${cat.id}`, title: cat.name, category: cat, channels: sorted.filter((c) => c.categoryId === cat.id) }));
  out.push({ key: 'none', title: 'Sans catégorie', category: null, channels: sorted.filter((c) => c.categoryId === null || !known.has(c.categoryId)) });
  return out;
}

export const badgeText = (count: number) => (count > 99 ? '99+' : String(count));
export const badgeLabel = (count: number) => tr(count === 1 ? 'groupChannels.newPosts_one' : 'groupChannels.newPosts_other', count === 1 ? '{{count}} nouveau post' : '{{count}} nouveaux posts', { count });

/** A section's title in the interface language (a category keeps its name). */
export function sectionTitle(section: Section): string {
  if (section.category) return section.title;
  if (section.key === 'none') return tr('groupChannels.uncategorised', section.title);
  if (section.key.startsWith('orphan-')) return tr('groupChannels.orphanCategory', 'Catégorie #{{id}}', { id: section.key.slice('orphan-'.length) });
  return section.title;
}

/** A channel id the commands take: a positive decimal number, else null. */
export function channelNumber(id: string | null | undefined): number | null {
  if (!id || !/^[0-9]+$/.test(id)) return null;
  const n = Number(id);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

// ---- settings, roles and gates --------------------------------------------

export type MinRole = BaseRole;
export const MIN_ROLES: [MinRole, string][] = (['member', 'moderator', 'admin', 'owner'] as const).map((r) => [r, ROLE_LABEL[r]]);
export const roleLabel = (r: BaseRole) => tr(`memberMenu.role.${r}`, ROLE_LABEL[r]);
const readMinRole = (v: string): MinRole => (['member', 'moderator', 'admin', 'owner'].includes(v) ? (v as MinRole) : 'member');

type MinRoleKey = 'minRoleRead' | 'minRoleWrite' | 'minRoleVoice' | 'minRoleStream';
export type ChannelSettings = Omit<ChannelSettingsRecord, 'channelId' | MinRoleKey> & Record<MinRoleKey, MinRole>;
export const DEFAULT_SETTINGS: ChannelSettings = {
  allowChat: true, allowVoice: true, allowStream: true, minRoleRead: 'member', minRoleWrite: 'member', minRoleVoice: 'member', minRoleStream: 'member', radioEffect: false,
};
/** The settings as the screens use them: an unknown minimum role reads as member. */
export function settingsFromRow(r: ChannelSettingsRecord): ChannelSettings {
  return {
    allowChat: r.allowChat, allowVoice: r.allowVoice, allowStream: r.allowStream,
    minRoleRead: readMinRole(r.minRoleRead), minRoleWrite: readMinRole(r.minRoleWrite), minRoleVoice: readMinRole(r.minRoleVoice), minRoleStream: readMinRole(r.minRoleStream),
    radioEffect: r.radioEffect,
  };
}

export type Caps = ChannelCaps;
export const OPEN_CAPS: Caps = { can_view: true, can_send: true, can_voice: true, can_stream: true };
export const CLOSED_CAPS: Caps = { can_view: false, can_send: false, can_voice: false, can_stream: false };

export type Surface = 'chat' | 'voice' | 'stream';
export const SURFACE_LABEL: Record<Surface, string> = { chat: 'Chat', voice: 'Vocal', stream: 'Stream' };
export const surfaceLabel = (s: Surface) => tr(`groupChannels.surface.${s}`, SURFACE_LABEL[s]);

/** The surfaces a channel offers: voice and stream live in voice channels only. */
export function enabledSurfaces(type: ChannelType, s: ChannelSettings): Surface[] {
  const out: Surface[] = [];
  if (s.allowChat) out.push('chat');
  if (type === 'voice' && s.allowVoice) out.push('voice');
  if (type === 'voice' && s.allowStream) out.push('stream');
  return out;
}

/** The surface to show: the current one while it stays on, else voice first
 *  for a voice channel, else the first enabled (chat, voice, stream). */
export function chooseSurface(type: ChannelType, s: ChannelSettings, current: Surface | null): Surface | null {
  const on = enabledSurfaces(type, s);
  if (current && on.includes(current)) return current;
  if (!current && type === 'voice' && on.includes('voice')) return 'voice';
  return on.find((x) => x !== current) ?? null;
}

export interface Gate { open: boolean; minRole: MinRole }
export function gateOf(surface: Surface, role: BaseRole, s: ChannelSettings, caps: Caps): Gate {
  const [minRole, cap] = surface === 'chat' ? [s.minRoleRead, caps.can_view] : surface === 'voice' ? [s.minRoleVoice, caps.can_voice] : [s.minRoleStream, caps.can_stream];
  return { open: ROLE_RANK[role] >= ROLE_RANK[minRole] && cap, minRole };
}

// ---- per-role matrix -----------------------------------------------------------

export const PERM_COLUMNS = [['can_view', 'Voir'], ['can_send', 'Écrire'], ['can_voice', 'Vocal'], ['can_stream', 'Diffuser']] as const;
export type PermKey = (typeof PERM_COLUMNS)[number][0];
export const permColumnLabel = (key: PermKey, french: string) => tr(`groupChannels.perm.${key}`, french);
export type PermRow = { role_id: string } & Caps;
export const permRowFromRow = (r: ChannelRolePerm): PermRow => ({ role_id: String(r.role_id), can_view: r.can_view, can_send: r.can_send, can_voice: r.can_voice, can_stream: r.can_stream });
export const noPerms = (roleId: string): PermRow => ({ role_id: roleId, ...CLOSED_CAPS });

/** The matrix after one tick: a role with no row counts as all false. */
export function toggledMatrix(rows: PermRow[], roleId: string, key: PermKey): PermRow[] {
  const current = rows.find((r) => r.role_id === roleId) ?? noPerms(roleId);
  const next = { ...current, [key]: !current[key] };
  const rest = rows.filter((r) => r.role_id !== roleId);
  return next.can_view || next.can_send || next.can_voice || next.can_stream ? [...rest, next] : rest;
}
export const restrictedColumns = (rows: PermRow[]) => new Set(PERM_COLUMNS.map(([k]) => k).filter((k) => rows.some((r) => r[k])));

// ---- feed ---------------------------------------------------------------------------

/** A channel reads oldest to newest: the shown posts still answered keep their
 *  place in their fresh version, posts not shown yet join at the bottom in the
 *  answer's order, and posts no longer answered go. */
export function mergeAtBottom(current: Post[], fresh: Post[]): Post[] {
  const shown = new Set(current.map((p) => p.id));
  const byId = new Map(fresh.map((p) => [p.id, p]));
  return [...current.filter((p) => byId.has(p.id)).map((p) => byId.get(p.id) as Post), ...fresh.filter((p) => !shown.has(p.id))];
}

/** Whether a presence failure says the channel is gone. */
export const saysDeleted = (message: string) => message.includes('supprim');
