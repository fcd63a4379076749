// The rated solo queue as the party browser follows it: the caller's latest
// entry (read again at every start, so a wait outlives a restart), the poll
// while it waits, leaving it, and the one-time opening of the party that the
// pairing pass made for the match.
import { create } from 'zustand';
import { accountItem, onAccountSwitch } from '../shell/stores/accountScope';
import { partiesApi } from './api';

type Row = Record<string, unknown>;

/** How often the browser asks where the caller stands while he waits. */
export const QUEUE_POLL_MS = 5_000;

export interface SoloQueueEntry {
  id: number;
  userId: number;
  groupId: string;
  gameSlug: string;
  mode: string;
  ratingAtJoin: number;
  status: string;
  /** The database's time of joining ("2026-12-19T21:05:00Z"); empty in a join's answer. */
  joinedAt: string;
  matchId: number | null;
  partyId: number | null;
}

export interface SoloOpponent {
  userId: number;
  pseudo: string;
  rating: number;
  matchId: number;
  partyId: number | null;
  startedAt: string;
  winnerUserId: number | null;
}

export interface SoloQueueStatus {
  queue: SoloQueueEntry;
  opponent: SoloOpponent | null;
}

const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const int = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isSafeInteger(v) ? v : fallback);
const id = (v: unknown) => (typeof v === 'number' && Number.isSafeInteger(v) && v > 0 ? v : null);
const row = (v: unknown): Row | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : null);

/** One queue entry; an answer without a usable entry id gives null. */
export function entryFromRow(raw: unknown): SoloQueueEntry | null {
  const r = row(raw);
  const entryId = r ? id(r.id) : null;
  if (!r || entryId === null) return null;
  return {
    id: entryId,
    userId: int(r.user_id, 0),
    groupId: text(r.group_id),
    gameSlug: text(r.game_slug),
    mode: text(r.mode, 'solo') || 'solo',
    ratingAtJoin: int(r.rating_at_join, 1500),
    status: text(r.status, 'waiting') || 'waiting',
    joinedAt: text(r.joined_at),
    matchId: id(r.match_id),
    partyId: id(r.party_id),
  };
}

function opponentFromRow(raw: unknown): SoloOpponent | null {
  const r = row(raw);
  const matchId = r ? id(r.match_id) : null;
  if (!r || matchId === null) return null;
  return {
    userId: int(r.user_id, 0),
    pseudo: text(r.pseudo),
    rating: int(r.rating, 1500),
    matchId,
    partyId: id(r.party_id),
    startedAt: text(r.started_at),
    winnerUserId: id(r.winner_user_id),
  };
}

/** The answer of the status command: null without a waiting or matched entry. */
export function statusFromReply(raw: unknown): SoloQueueStatus | null {
  const r = row(raw);
  const queue = r ? entryFromRow(r.queue) : null;
  if (!r || !queue) return null;
  return { queue, opponent: opponentFromRow(r.opponent) };
}

/** What the browser does with a status: nothing, show the wait, or open the
 *  party of a match it has not opened yet. A settled match, or one whose
 *  party is not known, is not opened. */
export type QueueStep =
  | { kind: 'idle' }
  | { kind: 'waiting'; entry: SoloQueueEntry }
  | { kind: 'open'; matchId: number; partyId: number; opponent: SoloOpponent | null };

export function queueStep(status: SoloQueueStatus | null, opened: readonly number[]): QueueStep {
  if (!status) return { kind: 'idle' };
  const { queue, opponent } = status;
  if (queue.status === 'waiting') return { kind: 'waiting', entry: queue };
  if (queue.status !== 'matched' || queue.matchId === null || opened.includes(queue.matchId)) return { kind: 'idle' };
  const partyId = opponent?.partyId ?? queue.partyId;
  if (partyId === null || opponent?.winnerUserId) return { kind: 'idle' };
  return { kind: 'open', matchId: queue.matchId, partyId, opponent };
}

// The matches whose party this account has already been taken to, so that a
// match is opened once and not at every visit of the browser.
const OPENED_KEY = 'mm-solo-opened';
const KEEP_OPENED = 20;
function readOpened(): number[] {
  try {
    const v: unknown = JSON.parse(accountItem.get(OPENED_KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((x): x is number => Number.isSafeInteger(x)) : [];
  } catch {
    return [];
  }
}

interface SoloQueueState {
  status: SoloQueueStatus | null;
  /** Match ids already opened by this account. */
  opened: number[];
  actions: {
    /** Reads the caller's standing; a failed read keeps what was known. */
    refresh(): Promise<void>;
    /** The entry a join has just made: shown at once, before the first poll. */
    joined(entry: SoloQueueEntry): void;
    /** Leaves the queue, then reads the standing again (a match made meanwhile stays). */
    leave(): Promise<void>;
    markOpened(matchId: number): void;
    reset(): void;
  };
}

export const useSoloQueueStore = create<SoloQueueState>()((set, get) => ({
  status: null,
  opened: readOpened(),
  actions: {
    refresh: async () => {
      const status = statusFromReply(await partiesApi.queueStatus());
      set({ status });
    },
    joined: (entry) => set({ status: { queue: entry, opponent: null } }),
    leave: async () => {
      await partiesApi.queueLeave();
      set({ status: null });
      await get().actions.refresh().catch(() => undefined);
    },
    markOpened: (matchId) => {
      const opened = [matchId, ...get().opened.filter((m) => m !== matchId)].slice(0, KEEP_OPENED);
      accountItem.set(OPENED_KEY, JSON.stringify(opened));
      set({ opened });
    },
    reset: () => set({ status: null, opened: readOpened() }),
  },
}));

onAccountSwitch(() => useSoloQueueStore.getState().actions.reset());
