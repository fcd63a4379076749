// Pure rules of one-to-one calls: reading the incoming calls, the set of
// calls already announced (kept for the browser session), what a ring
// status means for the caller, and the peer's presence.
import type { CallInvite } from '../../generated/social.records';

export interface IncomingCall { sessionId: number; fromUser: string; fromPseudo: string; fromAvatar: string | null; video: boolean }

export const INBOX_MS = 3_000;
export const LIST_MS = 3_000;
export const PING_MS = 15_000;
export const RING_STATUS_MS = 3_000;
export const SEEN_KEY = 'qu3nzo:call-invites:seen';


/** Reads a `call_inbox` answer; rows without a usable id are dropped. */
export function readIncoming(rows: CallInvite[]): IncomingCall[] {
  return rows.flatMap((row): IncomingCall[] => {
    const sessionId = row.call_session_id;
    const fromUser = String(row.from_user);
    if (!Number.isSafeInteger(sessionId) || sessionId <= 0) return [];
    return [{ sessionId, fromUser, fromPseudo: row.from_pseudo || `User ${fromUser}`, fromAvatar: row.from_avatar || null, video: row.video }];
  });
}

/** The announced call ids; non-numbers are dropped, an unreadable value reads as empty. */
export function readSeen(storage: Pick<Storage, 'getItem'> | null = sessionStore()): number[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(SEEN_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((v): v is number => typeof v === 'number' && Number.isFinite(v)) : [];
  } catch {
    return [];
  }
}

export function writeSeen(ids: number[], storage: Pick<Storage, 'setItem'> | null = sessionStore()) {
  try {
    storage?.setItem(SEEN_KEY, JSON.stringify(ids));
  } catch {
    // A full or closed storage only means a call may be announced twice.
  }
}

function sessionStore(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

/** The calls of the answer not announced yet; they are added to the seen set. */
export function takeUnseen(calls: IncomingCall[], storage: Storage | null = sessionStore()): IncomingCall[] {
  const seen = readSeen(storage);
  const fresh = calls.filter((c) => !seen.includes(c.sessionId));
  if (fresh.length) writeSeen([...seen, ...fresh.map((c) => c.sessionId)], storage);
  return fresh;
}

export type RingOutcome = 'waiting' | 'declined' | 'unanswered';

/** What the caller makes of `call_ring_status` before the peer joined. */
export function ringOutcome(status: unknown): RingOutcome {
  if (status === 'declined') return 'declined';
  if (status === 'cancelled' || status === 'ended') return 'unanswered';
  return 'waiting';
}

/** Whether the presence list holds anybody but oneself. */
export const peerPresent = (presenceIds: string[], me: string) => presenceIds.some((id) => id !== me);
