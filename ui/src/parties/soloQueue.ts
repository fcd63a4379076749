// The rated solo queue as the party browser follows it: the caller's latest
// entry (read again at every start, so a wait outlives a restart), the poll
// while it waits, leaving it, and the one-time opening of the party that the
// pairing pass made for the match.
import { create } from 'zustand';
import type { SoloOpponent, SoloQueueEntry, SoloQueueStatus } from '../generated/competition.records';
import { accountItem, onAccountSwitch } from '../shell/stores/accountScope';
import { partiesApi } from './api';

/** How often the browser asks where the caller stands while he waits. */
export const QUEUE_POLL_MS = 5_000;

export type { SoloOpponent, SoloQueueEntry, SoloQueueStatus };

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
  if (queue.status !== 'matched' || queue.match_id === null || opened.includes(queue.match_id)) return { kind: 'idle' };
  const partyId = opponent?.party_id ?? queue.party_id;
  if (partyId === null || opponent?.winner_user_id) return { kind: 'idle' };
  return { kind: 'open', matchId: queue.match_id, partyId, opponent };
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
      const status = await partiesApi.queueStatus();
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
