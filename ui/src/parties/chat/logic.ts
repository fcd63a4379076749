// Pure rules of the party channels and chat: the records as the screens read
// them, the containers of the channel column and their drag-and-drop moves,
// the order sent back, the channel chosen first, the tabs of a channel and the
// composer's limits.
import type { PartyCategory as PartyCategoryRecord, PartyChannel as PartyChannelRecord, PartyChannelOrderItem, PartyMessage as PartyMessageRecord } from '../../generated/parties.records';
import { formatTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';

/** An empty text as no value. */
const orNull = (v: string | null) => v || null;

export type ChannelKind = 'hybrid' | 'text' | 'voice' | 'stream' | 'dedicated' | 'system';
export const KIND_LABEL: Record<ChannelKind, string> = { hybrid: 'Salon', text: 'Texte', voice: 'Vocal', stream: 'Stream', dedicated: 'Dédié', system: 'Système' };
const KINDS = Object.keys(KIND_LABEL) as ChannelKind[];

export interface PartyChannel { id: number; name: string; kind: ChannelKind | string; emoji: string | null; color: string | null; categoryId: number | null; position: number; isDefault: boolean }
export interface PartyCategory { id: number; name: string }

/** A channel as the column reads it; a channel without a kind is a text one. */
export function channelFromRow(r: PartyChannelRecord): PartyChannel {
  return {
    id: r.id,
    name: r.name,
    kind: r.kind || 'text',
    emoji: orNull(r.emoji),
    color: orNull(r.color),
    categoryId: r.category_id,
    position: r.position,
    isDefault: r.is_default,
  };
}
export const channelsFromRows = (rows: PartyChannelRecord[]): PartyChannel[] => rows.map(channelFromRow);
export const categoriesFromRows = (rows: PartyCategoryRecord[]): PartyCategory[] => rows.map((r) => ({ id: r.id, name: r.name }));

// The channels a party starts with, as the server names them.
const DEFAULT_CHANNEL_NAMES: Record<string, string> = { 'général': 'general', 'Vocal général': 'generalVoice', 'Stream général': 'generalStream' };
/** A channel's name as shown: the starting channels, still named as the
 *  server named them, read in the interface language; any other as named. */
export function channelName(c: Pick<PartyChannel, 'name'>): string {
  const key = DEFAULT_CHANNEL_NAMES[c.name];
  return key ? tr(`partyChat.defaultChannel.${key}`, c.name) : c.name;
}

export const kindLabel = (kind: string) => (KINDS.includes(kind as ChannelKind) ? tr(`partyChat.kind.${kind}`, KIND_LABEL[kind as ChannelKind]) : kind);

/** The channel opened when none is: the first hybrid one, else the first text one, else the first that is not a system channel. */
export function firstChannel(channels: PartyChannel[]): PartyChannel | null {
  return channels.find((c) => c.kind === 'hybrid') ?? channels.find((c) => c.kind === 'text') ?? channels.find((c) => c.kind !== 'system') ?? null;
}

// ---- containers and drag and drop ---------------------------------------------

/** Container key → channel ids in display order; `none` holds the channels without category. */
export type Layout = Record<string, number[]>;
export const NONE = 'none';
export const categoryKey = (id: number) => `cat:${id}`;
export const categoryOfKey = (key: string): number | null => (key.startsWith('cat:') ? Number(key.slice(4)) : null);

export function buildLayout(channels: PartyChannel[], categories: PartyCategory[]): Layout {
  const layout: Layout = { [NONE]: [] };
  for (const c of categories) layout[categoryKey(c.id)] = [];
  const sorted = [...channels].sort((a, b) => a.position - b.position || a.id - b.id);
  for (const ch of sorted) {
    const key = ch.categoryId !== null && layout[categoryKey(ch.categoryId)] ? categoryKey(ch.categoryId) : NONE;
    layout[key].push(ch.id);
  }
  return layout;
}

export function containerOf(layout: Layout, channelId: number): string | null {
  for (const [key, ids] of Object.entries(layout)) if (ids.includes(channelId)) return key;
  return null;
}

/** Where a drag is over: a channel (its container and index) or a container itself (its end). */
export type DropTarget = { channelId: number } | { container: string };

function targetPlace(layout: Layout, over: DropTarget): { key: string; index: number } | null {
  if ('container' in over) return layout[over.container] ? { key: over.container, index: layout[over.container].length } : null;
  const key = containerOf(layout, over.channelId);
  return key ? { key, index: layout[key].indexOf(over.channelId) } : null;
}

/** Moving over another container: the channel goes into it at the hovered channel's index, or at its end. */
export function moveAcross(layout: Layout, channelId: number, over: DropTarget): Layout {
  const from = containerOf(layout, channelId);
  const to = targetPlace(layout, over);
  if (!from || !to || from === to.key) return layout;
  const next = { ...layout, [from]: layout[from].filter((id) => id !== channelId) };
  const dest = [...layout[to.key]];
  dest.splice(Math.min(to.index, dest.length), 0, channelId);
  next[to.key] = dest;
  return next;
}

/** Dropping inside the channel's own container: it takes the hovered channel's index, or the end. */
export function moveWithin(layout: Layout, channelId: number, over: DropTarget): Layout {
  const from = containerOf(layout, channelId);
  const to = targetPlace(layout, over);
  if (!from || !to) return layout;
  if (from !== to.key) return moveAcross(layout, channelId, over);
  const ids = layout[from].filter((id) => id !== channelId);
  const index = 'container' in over ? ids.length : to.index;
  ids.splice(index, 0, channelId);
  return { ...layout, [from]: ids };
}

export type OrderItem = Required<PartyChannelOrderItem>;

/** Every container renumbered from 0, as the reorder command takes it. */
export function orderItems(layout: Layout): OrderItem[] {
  return Object.entries(layout).flatMap(([key, ids]) => ids.map((id, position) => ({ channel_id: id, category_id: categoryOfKey(key), position })));
}

/** The channels with the categories and positions of a layout. */
export function applyLayout(channels: PartyChannel[], layout: Layout): PartyChannel[] {
  const byId = new Map(orderItems(layout).map((i) => [i.channel_id, i]));
  return channels.map((c) => {
    const item = byId.get(c.id);
    return item ? { ...c, categoryId: item.category_id, position: item.position } : c;
  });
}

// ---- channel view ---------------------------------------------------------------

export type ChannelTab = 'text' | 'voice' | 'stream';
export const TAB_LABEL: Record<ChannelTab, string> = { text: 'Texte', voice: 'Vocal', stream: 'Stream' };
/** How a channel opens: its tabs and the first one, the server tools, or the system placeholder. */
export function channelSurface(kind: string): { mode: 'tabs'; first: ChannelTab } | { mode: 'dedicated' } | { mode: 'system' } {
  if (kind === 'dedicated') return { mode: 'dedicated' };
  if (kind === 'system') return { mode: 'system' };
  return { mode: 'tabs', first: kind === 'voice' ? 'voice' : kind === 'stream' ? 'stream' : 'text' };
}

// ---- messages ---------------------------------------------------------------------

export const MESSAGE_MAX = 4000;
export const PAGE = 80;

export interface PartyMessage {
  id: number; userId: number; content: string; createdAt: string; editedAt: string | null; deletedAt: string | null;
  replyToId: number | null; replyToPseudo: string | null; replyToContent: string | null;
  authorPseudo: string; authorNickname: string | null; authorAvatar: string | null; authorUsernameStyle: string | null;
}

export function messageFromRow(r: PartyMessageRecord): PartyMessage {
  return {
    id: r.id,
    userId: r.user_id,
    content: r.content,
    createdAt: r.created_at,
    editedAt: orNull(r.edited_at),
    deletedAt: orNull(r.deleted_at),
    replyToId: r.reply_to_id,
    replyToPseudo: orNull(r.reply_to_pseudo),
    replyToContent: r.reply_to_content,
    authorPseudo: r.author_pseudo,
    authorNickname: orNull(r.author_nickname),
    authorAvatar: orNull(r.author_avatar),
    authorUsernameStyle: orNull(r.author_username_style),
  };
}
/** Oldest first, whatever order the rows came in. */
export const messagesFromRows = (rows: PartyMessageRecord[]): PartyMessage[] => rows.map(messageFromRow).sort((a, b) => a.id - b.id);

export const charCount = (s: string) => Array.from(s).length;

/** The hour and minutes of a stored time in the interface language; the raw
 *  text when it cannot be read. */
export function timeOf(at: string): string {
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? at : formatTime(d);
}

/** The refusal of a message over the limit. */
export const tooLongText = () => tr('partyChat.tooLong', 'Message trop long (max {{max}} caractères)', { max: MESSAGE_MAX });

/** What the composer may send: nothing when empty, the refusal when too long, else the content. */
export function checkOutgoing(cleanHtml: string, plain: string): { kind: 'empty' } | { kind: 'tooLong'; message: string } | { kind: 'ok'; content: string } {
  const content = cleanHtml.trim();
  if (!plain.trim() && !/<img\b/i.test(content)) return { kind: 'empty' };
  if (charCount(content) > MESSAGE_MAX) return { kind: 'tooLong', message: tooLongText() };
  return { kind: 'ok', content };
}

/** A plain text (the inline edit) as the HTML the chat stores: escaped, lines as breaks. */
export function plainToHtml(plain: string): string {
  return plain.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/\n/g, '<br>');
}

// ---- composer palettes ---------------------------------------------------------------

export const TEXT_COLOURS: [string, string | null][] = [
  ['Auto', null], ['Blanc', '#ffffff'], ['Argent', '#d4d8df'], ['Doux', '#9aa3b2'], ['Faible', '#5a6478'], ['Hot', '#ff3366'], ['Rouge', '#ff4d4d'],
  ['Rose', '#ff66b3'], ['Magenta', '#ff4dcd'], ['Orange', '#ff8a35'], ['Or', '#ffba35'], ['Jaune', '#ffe14d'], ['Lime', '#aeff35'], ['Acide', '#00ff9d'],
  ['Menthe', '#78ffc8'], ['Teal', '#35d2aa'], ['Cyan', '#35dede'], ['Glace', '#57b6ff'], ['Royal', '#3060ff'], ['Indigo', '#766bff'], ['Violet', '#b36bff'], ['Mauve', '#d4a3ff'],
];
/** A palette colour's name in the interface language. */
export const swatchName = (french: string) => tr(`partyChat.swatch.${french.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase()}`, french);
export const HIGHLIGHTS: [string, string | null][] = [
  ['Aucun', null], ['Jaune', 'rgba(255,186,53,0.35)'], ['Orange', 'rgba(255,138,53,0.35)'], ['Rose', 'rgba(255,51,102,0.32)'], ['Rouge', 'rgba(255,77,77,0.32)'],
  ['Magenta', 'rgba(255,77,200,0.32)'], ['Violet', 'rgba(179,107,255,0.32)'], ['Indigo', 'rgba(118,107,255,0.32)'], ['Bleu', 'rgba(87,182,255,0.32)'], ['Cyan', 'rgba(53,222,222,0.32)'],
  ['Teal', 'rgba(53,210,170,0.32)'], ['Vert', 'rgba(0,255,157,0.30)'], ['Lime', 'rgba(174,255,53,0.32)'], ['Menthe', 'rgba(120,255,200,0.32)'], ['Ardoise', 'rgba(140,160,180,0.32)'],
  ['Argent', 'rgba(200,210,220,0.30)'],
];

/** Channel names: at most 64 characters in the creation forms and 48 in the edit dialog; the back end holds every form to 48. */
export const NAME_MAX = 48;
