// The quest stores: the slots the user holds (app-wide, refreshed after every
// claim, release or progress) and the personal quests taken from the globe's
// lists, whose local acceptance records are kept on this device.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { tr } from '../../shell/i18n/tr';
import { useAuthStore } from '../../shell/stores/auth';
import { trackActivity } from '../../social';
import { personalQuestsApi, questsApi, type QuestInput } from '../api';
import { fr } from './texts';
import { MAX_RUNNING_QUESTS, questFromRow, questsFrom, slotsFrom, trimProgress, utcMs, type PersonalQuest, type QuestProgress, type QuestSlot } from './logic';

export const SESSION_EXPIRED = fr.quests.sessionExpired;
export const QUOTA_REACHED = fr.quests.quotaReached;

const signedIn = () => !!useAuthStore.getState().token;

/** The signed-in user's id as the back end counts it, or null. */
export function ownUserId(): number | null {
  const n = Number(useAuthStore.getState().user?.id ?? '');
  return Number.isInteger(n) && n > 0 ? n : null;
}

interface SlotStore {
  myActive: QuestSlot[];
  version: number;
  loading: boolean;
  hydratedAt: number | null;
  refresh(): Promise<void>;
  claim(uid: string): Promise<void>;
  release(uid: string): Promise<void>;
  progress(uid: string, step: number, total: number | null): Promise<void>;
  clear(): void;
}

export const useQuestSlotsStore = create<SlotStore>()((set, get) => {
  const after = async (run: () => Promise<unknown>) => {
    if (!signedIn()) throw new Error(tr('quests.sessionExpired', SESSION_EXPIRED));
    await run();
    set({ version: get().version + 1 });
    await get().refresh();
  };
  return {
    myActive: [],
    version: 0,
    loading: false,
    hydratedAt: null,
    refresh: async () => {
      if (!signedIn()) return set({ myActive: [], hydratedAt: null });
      set({ loading: true });
      try {
        set({ myActive: slotsFrom(await questsApi.myActive()), hydratedAt: Date.now() });
      } finally {
        set({ loading: false });
      }
    },
    claim: (uid) => after(async () => {
      await questsApi.claim(uid);
      trackActivity('quest_claim');
    }),
    release: (uid) => after(() => questsApi.release(uid)),
    progress: (uid, step, total) => after(async () => {
      await questsApi.progress(uid, step, total);
      trackActivity('quest_progress');
    }),
    clear: () => set({ myActive: [], version: 0, loading: false, hydratedAt: null }),
  };
});

interface PersonalStore {
  progress: Record<string, QuestProgress>;
  active: Record<string, PersonalQuest>;
  hydratedAt: number | null;
  accept(q: QuestInput): Promise<void>;
  complete(uid: string): Promise<void>;
  skip(uid: string): void;
  reset(uid: string): Promise<void>;
  setProgress(uid: string, step: number, total: number): Promise<void>;
  hydrate(): Promise<void>;
}

const running = (st: PersonalStore) => Object.values(st.active).filter((q) => !q.completedAt).length;
const quiet = async (run: () => Promise<unknown>) => {
  try {
    await run();
  } catch {
    // The local record already holds the change; the next hydrate corrects it.
  }
};

export const usePersonalQuestsStore = create<PersonalStore>()(
  persist(
    (set, get) => {
      const patch = (uid: string, change: Partial<QuestProgress>) => {
        const cur = get().progress[uid];
        if (cur) set({ progress: { ...get().progress, [uid]: { ...cur, ...change } } });
      };
      const drop = (uid: string) => {
        const { [uid]: _gone, ...progress } = get().progress;
        const { [uid]: _left, ...active } = get().active;
        set({ progress, active });
      };
      return {
        progress: {},
        active: {},
        hydratedAt: null,
        accept: async (q) => {
          if (signedIn() && running(get()) >= MAX_RUNNING_QUESTS) throw new Error(tr('quests.quotaReached', QUOTA_REACHED));
          set({ progress: trimProgress({ ...get().progress, [q.uid]: { acceptedAt: Date.now(), completedAt: null, skippedAt: null, syncedAt: null } }) });
          if (!signedIn()) return;
          try {
            const stored = questFromRow(await personalQuestsApi.activate(q));
            set({ active: { ...get().active, [stored.uid]: stored } });
            patch(q.uid, { syncedAt: Date.now() });
          } catch (err) {
            drop(q.uid);
            throw err;
          }
        },
        complete: async (uid) => {
          patch(uid, { completedAt: Date.now() });
          const q = get().active[uid];
          // A completed quest no longer counts as running for the quota.
          if (q) set({ active: { ...get().active, [uid]: { ...q, completedAt: new Date().toISOString() } } });
          const total = q?.progressTotal ?? 1;
          if (signedIn()) await quiet(() => personalQuestsApi.progress(uid, total, total));
        },
        skip: (uid) => patch(uid, { skippedAt: Date.now() }),
        reset: async (uid) => {
          drop(uid);
          if (signedIn()) await quiet(() => personalQuestsApi.cancel(uid));
        },
        setProgress: async (uid, step, total) => {
          if (signedIn()) await quiet(() => personalQuestsApi.progress(uid, step, total));
        },
        hydrate: async () => {
          if (!signedIn()) return;
          const list = questsFrom(await personalQuestsApi.listActive());
          const progress = { ...get().progress };
          for (const q of list) {
            const accepted = utcMs(q.acceptedAt) ?? Date.now();
            progress[q.uid] = { ...(progress[q.uid] ?? { acceptedAt: accepted, completedAt: null, skippedAt: null }), syncedAt: Date.now() };
          }
          set({ active: Object.fromEntries(list.map((q) => [q.uid, q])), progress: trimProgress(progress), hydratedAt: Date.now() });
        },
      };
    },
    { name: 'qu3nzo:globe-quests:v1', partialize: (st) => ({ progress: st.progress }) },
  ),
);
