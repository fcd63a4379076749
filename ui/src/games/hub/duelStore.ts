// The one online duel of the hub: the quick-match queue, a private game's
// code, the session found and the calls of the relay. One instance serves
// the whole hub and at most one polling timer runs.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { useAuthStore } from '../../shell/stores/auth';
import { netApi, type NetPull, type NetSession } from '../api';
import { fr } from './texts';
import { normalizeCode } from './logic';

export const STATUS_POLL_MS = 2000;

export type QueueStatus = 'idle' | 'waiting' | 'matched';

interface DuelState {
  queueStatus: QueueStatus;
  session: NetSession | null;
  hostingCode: string | null;
  error: string | null;
  busy: boolean;
  quickJoin(gameSlug: string): Promise<void>;
  cancelQueue(): Promise<void>;
  createCode(gameSlug: string): Promise<void>;
  joinCode(code: string): Promise<void>;
  push(payload: string): Promise<void>;
  pull(): Promise<NetPull | null>;
  refreshSession(): Promise<void>;
  leave(): Promise<void>;
  reset(): void;
}

const EMPTY = { queueStatus: 'idle' as QueueStatus, session: null, hostingCode: null, error: null, busy: false };

let poll: ReturnType<typeof setInterval> | null = null;
const stopPoll = () => {
  if (poll !== null) clearInterval(poll);
  poll = null;
};

const signedIn = () => !!useAuthStore.getState().token;
const signInFirst = () => tr('miniGamesHub.room.signIn', fr.miniGamesHub.room.signIn);

// Pushes go one at a time, in order: the relay keeps only the last state a
// side pushed, so two pushes in flight could land swapped and leave the older
// state as the last one for good. A state waiting behind the one in flight is
// replaced by a newer one; a failed push is dropped (the game pushes again).
let pushing: Promise<void> | null = null;
let waitingPush: { sessionId: number; payload: string } | null = null;
async function sendPushes() {
  while (waitingPush) {
    const next = waitingPush;
    waitingPush = null;
    await netApi.push(next.sessionId, next.payload).catch(() => undefined);
  }
  pushing = null;
}

export const useOnlineDuelStore = create<DuelState>()((set, get) => {
  const pollStatus = () => {
    stopPoll();
    poll = setInterval(() => {
      void netApi.status().then(
        (r) => {
          if (r.status === 'matched' && r.session) {
            stopPoll();
            set({ queueStatus: 'matched', session: r.session });
          } else if (r.status === 'idle') {
            stopPoll();
            set({ queueStatus: 'idle' });
          }
        },
        (e) => set({ error: errorText(e) }),
      );
    }, STATUS_POLL_MS);
  };
  return {
    ...EMPTY,
    quickJoin: async (gameSlug) => {
      if (!signedIn()) return set({ error: signInFirst() });
      stopPoll();
      set({ busy: true, error: null, hostingCode: null });
      try {
        const r = await netApi.quickJoin(gameSlug);
        if (r.status === 'matched' && r.session) {
          set({ queueStatus: 'matched', session: r.session });
        } else {
          set({ queueStatus: 'waiting', session: r.session });
          pollStatus();
        }
      } catch (e) {
        set({ error: errorText(e), queueStatus: 'idle' });
      } finally {
        set({ busy: false });
      }
    },
    cancelQueue: async () => {
      stopPoll();
      set({ session: null, hostingCode: null, error: null, queueStatus: 'idle' });
      if (!signedIn()) return;
      try {
        await netApi.cancel();
      } catch (e) {
        set({ error: errorText(e) });
      }
    },
    createCode: async (gameSlug) => {
      if (!signedIn()) return set({ error: signInFirst() });
      stopPoll();
      set({ busy: true, error: null });
      try {
        const session = await netApi.create(gameSlug);
        set({ session, hostingCode: session?.code || null, queueStatus: 'idle' });
      } catch (e) {
        set({ error: errorText(e) });
      } finally {
        set({ busy: false });
      }
    },
    joinCode: async (code) => {
      if (!signedIn()) return set({ error: signInFirst() });
      stopPoll();
      set({ busy: true, error: null });
      try {
        const session = await netApi.joinCode(normalizeCode(code));
        set({ session, hostingCode: null });
      } catch (e) {
        set({ error: errorText(e) });
      } finally {
        set({ busy: false });
      }
    },
    push: async (payload) => {
      const s = get().session;
      if (!signedIn() || !s) return;
      waitingPush = { sessionId: s.id, payload };
      if (!pushing) pushing = sendPushes();
      await pushing;
    },
    pull: async () => {
      const s = get().session;
      if (!signedIn() || !s) return null;
      const r = await netApi.pull(s.id);
      const now = r.session;
      const held = get().session;
      if (now && held && held.id === s.id && (now.status !== held.status || now.opponentId !== held.opponentId)) {
        set({ session: now, hostingCode: now.status === 'open' ? get().hostingCode : null });
      }
      return r;
    },
    refreshSession: async () => {
      try {
        await get().pull();
      } catch (e) {
        set({ error: errorText(e) });
      }
    },
    leave: async () => {
      const s = get().session;
      stopPoll();
      set({ ...EMPTY });
      if (!s || !signedIn()) return;
      try {
        await netApi.leave(s.id);
      } catch {
        // The relay ends an abandoned session on its own.
      }
    },
    reset: () => {
      stopPoll();
      set({ ...EMPTY });
    },
  };
});
