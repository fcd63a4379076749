// What the conversation panes compute without touching the page: the records
// read from the back end's rows, the rich-text pieces of a message, the day
// separators and author clusters of a list, unread counts, the first link of
// a text, the composer's formatting edits and the voice clip's waveform.
import type { Emoticon } from '../stores/emoticons';
import { formatDate, formatTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import type { DirectMessage, DmConversation as DmConversationRecord, DmGroupConversation, DmGroupMessage } from '../../generated/social.records';

export const DM_MAX_CHARS = 2000;
export const GROUP_MAX_CHARS = 4000;
export const MESSAGES_LIMIT = 100;
export const CLUSTER_GAP_MS = 300_000;
export const SYSTEM_AUTHOR = 'system';

// ---- records --------------------------------------------------------------

export interface ImageAttachment { kind: 'image'; url: string; width: number; height: number }
export interface VideoAttachment { kind: 'video'; url: string }
export interface HandwrittenAttachment { kind: 'handwritten'; dataUrl: string; width: number; height: number }
export interface VoiceAttachment { kind: 'voice'; audioUrl: string; mime: string; durationMs: number; peaks: number[] }
export interface OgPreviewAttachment { kind: 'og-preview'; url: string; title: string | null; description: string | null; image: string | null; siteName: string | null }
export type DmAttachment = ImageAttachment | VideoAttachment | HandwrittenAttachment | VoiceAttachment | OgPreviewAttachment;

export interface DmMessage {
  id: string;
  /** "me" for the user's own messages, else the author's id. */
  authorId: string;
  content: string;
  createdAt: number;
  attachment?: DmAttachment;
}

export interface DmConversation {
  friendId: string;
  pseudo: string;
  nickname: string | null;
  usernameStyle?: string | null;
  avatarUrl: string | null;
  lastReadAt: number;
  unreadCount: number;
  lastMessage: string | null;
  lastAuthorId: string | null;
}

export interface GroupMember { userId: string; pseudo: string; avatar: string | null }
export interface GroupConversation {
  id: string;
  name: string;
  ownerId: string;
  avatarUrl: string | null;
  members: GroupMember[];
  lastMessage: string | null;
  lastAuthorId: string | null;
  lastAt: number | null;
  unreadCount: number;
}
export interface GroupMessage { id: string; authorId: string; authorPseudo: string; content: string; createdAt: number }

const optText = (v: string | number | null) => (v === null || v === '' ? null : String(v));
const count = (n: number) => (n > 0 ? n : 0);

/** A time of the back end ("2024-05-01T12:34:56Z"), or null when unreadable. */
export function parseTime(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v !== 'string' || !v) return null;
  const t = Date.parse(v);
  return Number.isFinite(t) ? t : null;
}

export function conversationFromRow(row: DmConversationRecord): DmConversation {
  const unread = count(row.unread_count);
  return {
    friendId: String(row.peer_user_id),
    pseudo: row.peer_pseudo,
    nickname: optText(row.peer_nickname),
    usernameStyle: optText(row.peer_username_style),
    avatarUrl: optText(row.peer_avatar),
    lastReadAt: unread === 0 ? parseTime(row.last_at) ?? 0 : 0,
    unreadCount: unread,
    lastMessage: optText(row.last_message),
    lastAuthorId: optText(row.last_author),
  };
}

export const isServerMessageId = (id: string) => /^dm-\d+$/.test(id);

export function messageFromRow(row: DirectMessage, myId: string | null): DmMessage {
  const sender = String(row.sender_id);
  return {
    id: `dm-${row.id}`,
    authorId: myId !== null && sender === myId ? 'me' : sender,
    content: row.content,
    createdAt: parseTime(row.created_at) ?? Date.now(),
  };
}

export function groupFromRow(row: DmGroupConversation): GroupConversation {
  return {
    id: String(row.id),
    name: row.name,
    ownerId: String(row.owner_id),
    avatarUrl: optText(row.avatar_url),
    members: row.members.map((m) => ({ userId: String(m.user_id), pseudo: m.pseudo, avatar: optText(m.avatar) })),
    lastMessage: optText(row.last_message),
    lastAuthorId: optText(row.last_author),
    lastAt: parseTime(row.last_at),
    unreadCount: count(row.unread_count),
  };
}

export function groupMessageFromRow(row: DmGroupMessage, myId: string | null): GroupMessage {
  const sender = String(row.sender_id);
  return {
    id: `gm-${row.id}`,
    authorId: myId !== null && sender === myId ? 'me' : sender,
    authorPseudo: row.sender_pseudo,
    content: row.content,
    createdAt: parseTime(row.created_at) ?? Date.now(),
  };
}

/** "dm-" and eight random base-36 characters. */
export function localMessageId(): string {
  let rand = '';
  while (rand.length < 8) rand += Math.random().toString(36).slice(2);
  return `dm-${rand.slice(0, 8)}`;
}

/** The larger of the back end's count and the loaded messages from the peer
 *  newer than the last reading. */
export function unreadOf(c: DmConversation, messages: readonly DmMessage[] | undefined): number {
  const fresh = (messages ?? []).filter((m) => m.authorId !== 'me' && m.createdAt > c.lastReadAt).length;
  return Math.max(c.unreadCount, fresh);
}

export const totalUnread = (conversations: readonly DmConversation[], byConv: Record<string, DmMessage[]>) =>
  conversations.reduce((n, c) => n + unreadOf(c, byConv[c.friendId]), 0);

/** Server messages in place of the ones loaded before; messages that live
 *  only here (attachments, previews) stay at their place in time. */
export function mergeLoaded(server: DmMessage[], current: readonly DmMessage[] | undefined): DmMessage[] {
  const local = (current ?? []).filter((m) => !isServerMessageId(m.id));
  if (local.length === 0) return server;
  return [...server, ...local].sort((a, b) => a.createdAt - b.createdAt);
}

// ---- text ------------------------------------------------------------------

/** The first http or https address of a text, trailing punctuation removed. */
export function firstUrl(content: string): string | null {
  const m = /https?:\/\/[^\s<>"']+/i.exec(content);
  if (!m) return null;
  const url = m[0].replace(/[.,;:!?)]+$/, '');
  return /^https?:\/\/[^/?#]+/i.test(url) ? url : null;
}

/** A text cut to `max` characters (code points) with "…" when longer. */
export function ellipsis(value: string, max: number): string {
  const chars = Array.from(value);
  return chars.length <= max ? value : `${chars.slice(0, max - 1).join('')}…`;
}

export const charCount = (value: string) => Array.from(value).length;

/** Inserted text cut so the whole stays within `max` characters. */
export function insertCapped(value: string, at: number, insert: string, max = DM_MAX_CHARS): { text: string; caret: number } {
  const before = value.slice(0, at);
  const after = value.slice(at);
  const room = Math.max(0, max - charCount(before) - charCount(after));
  const piece = Array.from(insert).slice(0, room).join('');
  return { text: before + piece + after, caret: before.length + piece.length };
}

/** The emoticon picker's insertion: the shortcode and a space, preceded by a
 *  space when the text does not end with one. */
export function emoticonInsertion(value: string, shortcode: string): string {
  const lead = value === '' || /\s$/.test(value) ? '' : ' ';
  return `${lead}${shortcode} `;
}

// ---- rich text -------------------------------------------------------------

export interface Style { bold?: boolean; italic?: boolean; underline?: boolean; strike?: boolean; color?: string }
export type RichPiece =
  | { kind: 'text'; text: string; style: Style }
  | { kind: 'image'; url: string; alt: string; style: Style }
  | { kind: 'link'; url: string; text: string; style: Style }
  | { kind: 'emoticon'; emoticon: Emoticon; text: string; style: Style };

const RULES: { re: RegExp; apply: (m: RegExpExecArray, style: Style) => { inner: string; style: Style } }[] = [
  { re: /^\{#([0-9a-fA-F]{3,8})\|([\s\S]*?)\}/, apply: (m, s) => ({ inner: m[2], style: { ...s, color: `#${m[1]}` } }) },
  { re: /^\*\*([\s\S]+?)\*\*/, apply: (m, s) => ({ inner: m[1], style: { ...s, bold: true } }) },
  { re: /^~~([\s\S]+?)~~/, apply: (m, s) => ({ inner: m[1], style: { ...s, strike: true } }) },
  { re: /^__([\s\S]+?)__/, apply: (m, s) => ({ inner: m[1], style: { ...s, underline: true } }) },
  { re: /^_([^_\n]+?)_/, apply: (m, s) => ({ inner: m[1], style: { ...s, italic: true } }) },
];
const IMAGE_RE = /^!\[([^\]\n]*)\]\((https?:\/\/[^\s)]+)\)/i;
const SHORTCODE_RE = /^:([A-Za-z0-9_-]+):/;

const sameStyle = (a: Style, b: Style) =>
  !!a.bold === !!b.bold && !!a.italic === !!b.italic && !!a.underline === !!b.underline && !!a.strike === !!b.strike && (a.color ?? '') === (b.color ?? '');

/** Whether an address lies in the media host's own folder. */
export function inMediaFolder(url: string, mediaBase: string): boolean {
  if (!mediaBase) return false;
  const base = mediaBase.endsWith('/') ? mediaBase : `${mediaBase}/`;
  try {
    const u = new URL(url);
    const b = new URL(base);
    return u.origin === b.origin && u.pathname.startsWith(b.pathname) && !u.pathname.slice(b.pathname.length).split('/').includes('..');
  } catch {
    return false;
  }
}

function parseInto(out: RichPiece[], source: string, style: Style, emoticons: Map<string, Emoticon>, mediaBase: string) {
  let plain = '';
  const flush = () => {
    if (!plain) return;
    const last = out[out.length - 1];
    if (last && last.kind === 'text' && sameStyle(last.style, style)) last.text += plain;
    else out.push({ kind: 'text', text: plain, style });
    plain = '';
  };
  let i = 0;
  while (i < source.length) {
    const rest = source.slice(i);
    let matched = false;
    for (const rule of RULES) {
      const m = rule.re.exec(rest);
      if (!m) continue;
      flush();
      const next = rule.apply(m, style);
      parseInto(out, next.inner, next.style, emoticons, mediaBase);
      i += m[0].length;
      matched = true;
      break;
    }
    if (matched) continue;
    const img = IMAGE_RE.exec(rest);
    if (img) {
      flush();
      const [whole, alt, url] = img;
      out.push(inMediaFolder(url, mediaBase) ? { kind: 'image', url, alt, style } : { kind: 'link', url, text: alt || url, style });
      i += whole.length;
      continue;
    }
    const code = SHORTCODE_RE.exec(rest);
    const emoticon = code ? emoticons.get(`:${code[1].toLowerCase()}:`) : undefined;
    if (code && emoticon) {
      flush();
      out.push({ kind: 'emoticon', emoticon, text: code[0], style });
      i += code[0].length;
      continue;
    }
    const ch = String.fromCodePoint(source.codePointAt(i) ?? 0);
    plain += ch;
    i += ch.length;
  }
  flush();
}

/** The pieces of a message's rich text (see the toolbar's markers). */
export function parseRichText(source: string, emoticons: readonly Emoticon[] = [], mediaBase = ''): RichPiece[] {
  const byCode = new Map(emoticons.map((e) => [e.shortcode.toLowerCase(), e]));
  const out: RichPiece[] = [];
  parseInto(out, source, {}, byCode, mediaBase);
  return out.length ? out : [{ kind: 'text', text: source, style: {} }];
}

// ---- composer formatting ----------------------------------------------------

export interface Edit { text: string; start: number; end: number }
export const PLACEHOLDER_WORD = 'texte';
export const PALETTE = ['#ff3366', '#ff7a00', '#ffd166', '#00ff9d', '#57b6ff', '#b36bff', '#ff6bcb', '#ffffff', '#a0a0a0', '#ff5555', '#55ff7d', '#7d80ff'];

/** Bold, italic, underline or strike-through on the selection: removed when
 *  the markers surround it or it begins and ends with them, else wrapped. */
export function toggleMarker(value: string, start: number, end: number, marker: string): Edit {
  const n = marker.length;
  if (start === end) {
    const text = value.slice(0, start) + marker + PLACEHOLDER_WORD + marker + value.slice(end);
    return { text, start: start + n, end: start + n + PLACEHOLDER_WORD.length };
  }
  const selected = value.slice(start, end);
  if (value.slice(start - n, start) === marker && start >= n && value.slice(end, end + n) === marker) {
    return { text: value.slice(0, start - n) + selected + value.slice(end + n), start: start - n, end: end - n };
  }
  if (selected.length >= 2 * n && selected.startsWith(marker) && selected.endsWith(marker)) {
    const inner = selected.slice(n, selected.length - n);
    return { text: value.slice(0, start) + inner + value.slice(end), start, end: start + inner.length };
  }
  return { text: value.slice(0, start) + marker + selected + marker + value.slice(end), start: start + n, end: end + n };
}

const COLOURED = /^\{#([0-9a-fA-F]{3,8})\|([\s\S]*)\}$/;

/** A colour on the selection: the same colour is removed, another replaces
 *  it, an uncoloured selection is wrapped. */
export function applyColour(value: string, start: number, end: number, colour: string): Edit {
  const hex = colour.replace(/^#/, '');
  if (start === end) {
    const open = `{#${hex}|`;
    const text = value.slice(0, start) + open + PLACEHOLDER_WORD + '}' + value.slice(end);
    return { text, start: start + open.length, end: start + open.length + PLACEHOLDER_WORD.length };
  }
  const selected = value.slice(start, end);
  const whole = COLOURED.exec(selected);
  if (whole) {
    const replaced = whole[1].toLowerCase() === hex.toLowerCase() ? whole[2] : `{#${hex}|${whole[2]}}`;
    return { text: value.slice(0, start) + replaced + value.slice(end), start, end: start + replaced.length };
  }
  const before = /\{#([0-9a-fA-F]{3,8})\|$/.exec(value.slice(0, start));
  if (before && value[end] === '}') {
    const head = value.slice(0, start - before[0].length);
    if (before[1].toLowerCase() === hex.toLowerCase()) {
      return { text: head + selected + value.slice(end + 1), start: head.length, end: head.length + selected.length };
    }
    const open = `{#${hex}|`;
    return { text: head + open + selected + value.slice(end), start: head.length + open.length, end: head.length + open.length + selected.length };
  }
  const open = `{#${hex}|`;
  return { text: value.slice(0, start) + open + selected + '}' + value.slice(end), start: start + open.length, end: end + open.length };
}

// ---- message list ----------------------------------------------------------

export type ListItem =
  | { kind: 'day'; key: string; label: string }
  | { kind: 'cluster'; key: string; authorId: string; startAt: number; messages: DmMessage[] };

const dayKey = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};

/** "Aujourd'hui", "Hier", else the day and month name (and the year when it
 *  is not the current one). */
export function dayLabel(t: number, now = Date.now()): string {
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const that = new Date(t);
  that.setHours(0, 0, 0, 0);
  const days = Math.round((today.getTime() - that.getTime()) / 86_400_000);
  if (days === 0) return tr('time.today', "Aujourd'hui");
  if (days === 1) return tr('time.yesterday', 'Hier');
  const sameYear = that.getFullYear() === today.getFullYear();
  return formatDate(t, sameYear ? { day: 'numeric', month: 'long' } : { day: 'numeric', month: 'long', year: 'numeric' });
}

/** Messages shown: the system author's empty ones are left out. */
export const visibleMessages = (messages: readonly DmMessage[]) =>
  messages.filter((m) => !(m.authorId === SYSTEM_AUTHOR && !m.content.trim() && !m.attachment));

/** Day separators and clusters of one author's messages at most five
 *  minutes apart. */
export function listItems(messages: readonly DmMessage[], now = Date.now()): ListItem[] {
  const out: ListItem[] = [];
  let day = '';
  let cluster: Extract<ListItem, { kind: 'cluster' }> | null = null;
  for (const m of visibleMessages(messages)) {
    const key = dayKey(m.createdAt);
    if (key !== day) {
      day = key;
      cluster = null;
      out.push({ kind: 'day', key: `day-${key}`, label: dayLabel(m.createdAt, now) });
    }
    const prev = cluster?.messages[cluster.messages.length - 1];
    if (cluster && prev && cluster.authorId === m.authorId && m.createdAt - prev.createdAt <= CLUSTER_GAP_MS) {
      cluster.messages.push(m);
      continue;
    }
    cluster = { kind: 'cluster', key: `c-${m.id}`, authorId: m.authorId, startAt: m.createdAt, messages: [m] };
    out.push(cluster);
  }
  return out;
}

/** Consecutive group messages of one author. */
export function bubbleGroups(messages: readonly GroupMessage[]): GroupMessage[][] {
  const out: GroupMessage[][] = [];
  for (const m of messages) {
    const last = out[out.length - 1];
    if (last && last[0].authorId === m.authorId) last.push(m);
    else out.push([m]);
  }
  return out;
}

export const timeLabel = (t: number) => formatTime(t);

// ---- voice clip --------------------------------------------------------------

export const CLIP_MAX_MS = 30_000;
export const CLIP_MIN_MS = 250;
export const WAVE_BARS = 48;
export const CLIP_FORMATS = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4', 'audio/ogg;codecs=opus'];
export const MEMO_EXTS = ['webm', 'webm', 'm4a', 'ogg'];

/** The first recording format the page supports ('' for its default). */
export function pickRecordingFormat(supported: (mime: string) => boolean): string {
  return CLIP_FORMATS.find((m) => supported(m)) ?? '';
}

export const memoExtension = (mime: string) => {
  const at = CLIP_FORMATS.indexOf(mime);
  return at >= 0 ? MEMO_EXTS[at] : 'webm';
};

/** Averages the peak of each display frame over 48 equal slots of 30 s. */
export class PeakSampler {
  private sums = new Array<number>(WAVE_BARS).fill(0);
  private counts = new Array<number>(WAVE_BARS).fill(0);
  add(elapsedMs: number, peak: number) {
    const slot = Math.floor(elapsedMs / (CLIP_MAX_MS / WAVE_BARS));
    if (slot < 0 || slot >= WAVE_BARS || !Number.isFinite(peak)) return;
    this.sums[slot] += Math.abs(peak);
    this.counts[slot] += 1;
  }
  /** Each slot × 2.2, capped at 1; slots without frames read 0. */
  peaks(): number[] {
    return this.sums.map((s, i) => (this.counts[i] ? Math.min(1, (s / this.counts[i]) * 2.2) : 0));
  }
}

/** The peak deviation of one analyser frame (bytes centred on 128). */
export function framePeak(samples: ArrayLike<number>): number {
  let peak = 0;
  for (let i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i] - 128) / 128);
  return peak;
}

/** Minutes, a colon and two-digit seconds. */
export function clipTime(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The clip player's bars: 48 heights in pixels (at least 2 of 28); a missing
 *  waveform shows flat bars of 0.1. */
export function barHeights(peaks: readonly number[] | null | undefined): number[] {
  const values = peaks && peaks.length ? peaks : new Array<number>(WAVE_BARS).fill(0.1);
  return Array.from({ length: WAVE_BARS }, (_, i) => Math.max(2, Math.round(Math.min(1, Math.max(0, values[i] ?? 0)) * 28)));
}

// ---- winks -------------------------------------------------------------------

export type WinkAnimation = 'burst' | 'shake' | 'float' | 'spin' | 'rain';
export interface WinkPreset { id: string; label: string; emoji: string; animation: WinkAnimation; durationMs: number; drops?: number }
export const WINKS: WinkPreset[] = [
  { id: 'wink-fire', label: 'Feu', emoji: '🔥', animation: 'burst', durationMs: 1400 },
  { id: 'wink-clap', label: 'Applaudir', emoji: '👏', animation: 'shake', durationMs: 1300 },
  { id: 'wink-kiss', label: 'Bisou', emoji: '😘', animation: 'float', durationMs: 1700 },
  { id: 'wink-dance', label: 'Danse', emoji: '🕺', animation: 'spin', durationMs: 1600 },
  { id: 'wink-gg', label: 'GG', emoji: '🏆', animation: 'burst', durationMs: 1500 },
  { id: 'wink-rage', label: 'Rage', emoji: '😡', animation: 'shake', durationMs: 1200 },
  { id: 'wink-lvlup', label: 'Level up', emoji: '⭐', animation: 'rain', durationMs: 2000, drops: 14 },
  { id: 'wink-gameover', label: 'Game over', emoji: '💀', animation: 'float', durationMs: 1800 },
  { id: 'wink-rocket', label: 'Décolle', emoji: '🚀', animation: 'float', durationMs: 1700 },
  { id: 'wink-pizza', label: 'Pizza time', emoji: '🍕', animation: 'rain', durationMs: 1900, drops: 10 },
];

export interface Drop { left: number; delayMs: number }
/** A rain's drops: 6 to 20 (12 by default), random places, delays up to 40 %
 *  of the duration. */
export function rainDrops(preset: WinkPreset, random = Math.random): Drop[] {
  const n = Math.min(20, Math.max(6, preset.drops ?? 12));
  return Array.from({ length: n }, () => ({ left: random() * 100, delayMs: random() * preset.durationMs * 0.4 }));
}

/** `errors` without the one of `id`, itself when it has none. */
export function readAgain(errors: Record<string, string>, id: string): Record<string, string> {
  if (!(id in errors)) return errors;
  const { [id]: _read, ...rest } = errors;
  return rest;
}
