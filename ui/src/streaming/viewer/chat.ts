// The live chat's lines and rules, kept apart from the screen: stored lines
// and socket events become one list (no line twice, the newest 200 kept),
// slow mode's wait, and the moderators' slash commands.
import type { StreamChatMessageRow } from '../community/api';

export const MAX_CHAT_LINES = 200;
export const MAX_MESSAGE_CHARS = 500;
export const DELETED_TEXT = '[message supprimé par la modération]';

export interface ChatLine {
  id: string;
  username: string;
  usernameStyle: string | null;
  message: string;
  timestamp: number;
  isOwn: boolean;
  avatarUrl: string | null;
  subMonths: number | null;
  deleted: boolean;
  /** The author's numeric user id when the server or the history gives it. */
  userId: number | null;
}

export interface Me {
  userId: number | null;
  names: string[];
}

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const posInt = (v: unknown): number | null => {
  const n = typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v) : v;
  return typeof n === 'number' && Number.isInteger(n) && n > 0 ? n : null;
};
const timeOf = (v: unknown, now: number) => {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  // The database's "YYYY-MM-DD hh:mm:ss" is read as the local time.
  const t = typeof v === 'string' ? new Date(v.includes('T') ? v : v.replace(' ', 'T')).getTime() : NaN;
  return Number.isFinite(t) ? t : now;
};
const isMine = (userId: number | null, username: string, me: Me) =>
  (me.userId !== null && userId === me.userId) || (userId === null && me.names.some((n) => n && n.toLowerCase() === username.toLowerCase()));

/** A stored line of `stream_chat_history` or `stream_chat_post`. */
export function lineFromRow(row: StreamChatMessageRow, me: Me, now = Date.now()): ChatLine {
  const username = str(row.pseudo).trim() || 'Anonyme';
  const userId = posInt(row.user_id);
  return {
    id: str(row.id),
    username,
    usernameStyle: row.username_style ?? null,
    message: str(row.content),
    timestamp: timeOf(row.created_at, now),
    isOwn: isMine(userId, username, me),
    avatarUrl: row.avatar_url ?? null,
    subMonths: null,
    deleted: false,
    userId,
  };
}

/** A "chat-message" event, or null when it is for another stream. An event
 *  without an id gets one of its own. */
export function lineFromEvent(d: unknown, streamId: string, me: Me, now = Date.now()): ChatLine | null {
  if (!d || typeof d !== 'object') return null;
  const e = d as Row;
  if (typeof e.streamId === 'string' && e.streamId !== streamId) return null;
  const username = str(e.username).trim() || 'Anonyme';
  const userId = posInt(e.userId);
  const months = typeof e.subMonths === 'number' && e.subMonths > 0 ? e.subMonths : null;
  return {
    id: str(e.id) || `srv-${now}-${Math.random().toString(36).slice(2, 8)}`,
    username,
    usernameStyle: typeof e.usernameStyle === 'string' ? e.usernameStyle : null,
    message: str(e.message),
    timestamp: timeOf(e.timestamp, now),
    isOwn: isMine(userId, username, me),
    avatarUrl: typeof e.avatarUrl === 'string' ? e.avatarUrl : null,
    subMonths: months,
    deleted: false,
    userId,
  };
}

/** `lines` with the `added` ones it lacks (by id), the newest 200 kept. */
export function mergeLines(lines: readonly ChatLine[], added: readonly ChatLine[]): ChatLine[] {
  const seen = new Set(lines.map((l) => l.id));
  const out = [...lines];
  for (const l of added) {
    if (seen.has(l.id)) continue;
    seen.add(l.id);
    out.push(l);
  }
  return out.length > MAX_CHAT_LINES ? out.slice(out.length - MAX_CHAT_LINES) : out;
}

/** The history first, then the lines heard before it came that it lacks. */
export const mergeHistory = (history: readonly ChatLine[], heard: readonly ChatLine[]) => mergeLines(history, heard);

export const markDeleted = (lines: readonly ChatLine[], id: string) => lines.map((l) => (l.id === id ? { ...l, deleted: true, message: DELETED_TEXT } : l));

export type Restriction = 'all' | 'followers' | 'subscribers';
export interface ChatMode {
  slowModeSec: number;
  restriction: Restriction;
}
export const RESTRICTIONS: readonly Restriction[] = ['all', 'followers', 'subscribers'];

/** A "chat-mode-updated" payload read over the current mode. */
export function readChatMode(d: unknown, current: ChatMode): ChatMode {
  const e = (d && typeof d === 'object' ? d : {}) as Row;
  const slow = Number(e.slowModeSec);
  return {
    slowModeSec: Number.isFinite(slow) ? Math.max(0, Math.floor(slow)) : current.slowModeSec,
    restriction: RESTRICTIONS.includes(e.restriction as Restriction) ? (e.restriction as Restriction) : current.restriction,
  };
}

/** Whole seconds left before a viewer may send again under slow mode; the
 *  streamer is never held back. */
export function slowModeWait(lastSentAt: number | null, slowModeSec: number, now: number, isStreamer: boolean): number {
  if (isStreamer || !(slowModeSec > 0) || lastSentAt === null) return 0;
  const left = lastSentAt + slowModeSec * 1000 - now;
  return left > 0 ? Math.ceil(left / 1000) : 0;
}

export type ModAction =
  | { kind: 'ban'; userId: number; name: string; reason: string }
  | { kind: 'unban'; userId: number; name: string }
  | { kind: 'kick'; userId: number; name: string }
  | { kind: 'mode'; mode: Partial<ChatMode> }
  | { kind: 'clear' }
  | { kind: 'help' }
  | { kind: 'no-name'; cmd: string }
  | { kind: 'no-user'; name: string }
  | { kind: 'unknown'; cmd: string };

export const MOD_COMMANDS_HELP = [
  '/ban <pseudo> [raison]',
  '/unban <pseudo>',
  '/kick <pseudo>',
  '/slow <secondes>',
  '/slowoff',
  '/followers',
  '/subscribers (/subs)',
  '/everyone (/all)',
  '/clear',
  '/help',
];

/** What a moderator's slash command asks for; `findUser` answers the user
 *  id of a pseudo among the viewers and the chat's authors. */
export function parseModCommand(input: string, findUser: (name: string) => number | null): ModAction | null {
  const text = input.trim();
  if (!text.startsWith('/')) return null;
  const [head = '', ...rest] = text.slice(1).split(/\s+/);
  const cmd = head.toLowerCase();
  const target = (kind: 'ban' | 'unban' | 'kick'): ModAction => {
    const name = (rest[0] ?? '').replace(/^@/, '');
    if (!name) return { kind: 'no-name', cmd };
    const userId = findUser(name);
    if (userId === null) return { kind: 'no-user', name };
    if (kind === 'ban') return { kind, userId, name, reason: rest.slice(1).join(' ') };
    return { kind, userId, name };
  };
  switch (cmd) {
    case 'ban':
    case 'unban':
    case 'kick':
      return target(cmd);
    case 'slow': {
      const n = parseInt(rest[0] ?? '', 10);
      return { kind: 'mode', mode: { slowModeSec: Number.isFinite(n) ? Math.max(0, n) : 0 } };
    }
    case 'slowoff':
      return { kind: 'mode', mode: { slowModeSec: 0 } };
    case 'followers':
      return { kind: 'mode', mode: { restriction: 'followers' } };
    case 'subscribers':
    case 'subs':
      return { kind: 'mode', mode: { restriction: 'subscribers' } };
    case 'everyone':
    case 'all':
      return { kind: 'mode', mode: { restriction: 'all' } };
    case 'clear':
      return { kind: 'clear' };
    case 'help':
      return { kind: 'help' };
    default:
      return { kind: 'unknown', cmd };
  }
}

/** A viewer of the "viewers-list" event. */
export interface StreamViewer {
  id: string;
  username: string;
  avatar: string | null;
  usernameStyle: string | null;
  userId: number | null;
  role: 'streamer' | 'moderator' | 'viewer';
}

export function readViewers(d: unknown): StreamViewer[] {
  const list = d && typeof d === 'object' && Array.isArray((d as Row).viewers) ? ((d as Row).viewers as unknown[]) : [];
  return list
    .filter((v): v is Row => !!v && typeof v === 'object')
    .map((v) => ({
      id: str(v.id),
      username: str(v.username).trim() || 'Anonyme',
      avatar: typeof v.avatar === 'string' ? v.avatar : null,
      usernameStyle: typeof v.usernameStyle === 'string' ? v.usernameStyle : null,
      userId: posInt(v.userId) ?? posInt(v.id),
      role: v.role === 'streamer' || v.role === 'moderator' ? v.role : 'viewer',
    }));
}

/** The hh:mm of a line. */
export const lineTime = (t: number) => {
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};
