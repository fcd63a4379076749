// What the hub keeps on this device: favourites and recent games, the local
// score records (each solo score is also sent to the leaderboard in the
// background) and the achievements unlocked.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { useAuthStore } from '../../shell/stores/auth';
import { scoresApi, type ScoreSubmitResult } from '../api';
import { earnedAchievements, toggledFavorites, withRecentPlay, withScore, type RecentPlay, type ScoreRecord } from './logic';

interface LibraryState {
  favorites: string[];
  recentPlays: RecentPlay[];
  toggleFavorite(id: string): void;
  recordPlay(id: string): void;
  clearRecents(): void;
  reset(): void;
}

export const useMiniGamesStore = create<LibraryState>()(
  persist(
    (set, get) => ({
      favorites: [],
      recentPlays: [],
      toggleFavorite: (id) => set({ favorites: toggledFavorites(get().favorites, id) }),
      recordPlay: (id) => set({ recentPlays: withRecentPlay(get().recentPlays, id, Date.now()) }),
      clearRecents: () => set({ recentPlays: [] }),
      reset: () => set({ favorites: [], recentPlays: [] }),
    }),
    persisted<LibraryState, Pick<LibraryState, 'favorites' | 'recentPlays'>>('qu3nzo.minigames', 1, (s) => ({ favorites: s.favorites, recentPlays: s.recentPlays })),
  ),
);

export interface LocalSubmit {
  isNewBest: boolean;
  /** The leaderboard's answer; null when signed out or when the call failed. */
  remote: Promise<ScoreSubmitResult | null>;
}

interface ScoresState {
  scoresByGameId: Record<string, ScoreRecord>;
  /** Grows each time a score sent to the leaderboard has been answered (kept in memory only). */
  sentCount: number;
  /** Stores the score at once; `remote` false keeps it on this device only. */
  submit(gameId: string, score: number, remote?: boolean): LocalSubmit;
  resetGame(gameId: string): void;
  resetAll(): void;
}

export const useLocalScoresStore = create<ScoresState>()(
  persist(
    (set, get) => ({
      scoresByGameId: {},
      sentCount: 0,
      submit: (gameId, score, remote = true) => {
        const { record, isNewBest } = withScore(get().scoresByGameId[gameId], score, Date.now());
        set({ scoresByGameId: { ...get().scoresByGameId, [gameId]: record } });
        const signedIn = !!useAuthStore.getState().token;
        // The local record stays as stored whatever the leaderboard answers.
        const sent = remote && signedIn ? scoresApi.submit(gameId, score).catch(() => null) : Promise.resolve(null);
        if (remote && signedIn) void sent.then(() => set({ sentCount: get().sentCount + 1 }));
        return { isNewBest, remote: sent };
      },
      resetGame: (gameId) => {
        const { [gameId]: _gone, ...rest } = get().scoresByGameId;
        set({ scoresByGameId: rest });
      },
      resetAll: () => set({ scoresByGameId: {} }),
    }),
    persisted<ScoresState, Pick<ScoresState, 'scoresByGameId'>>('qu3nzo.minigames.scores', 1, (s) => ({ scoresByGameId: s.scoresByGameId })),
  ),
);

interface AchievementsState {
  unlocked: Record<string, number>;
  /** Unlocks what the current records earn; answers the ids new this time. */
  evaluate(): string[];
  reset(): void;
}

export const useAchievementsStore = create<AchievementsState>()(
  persist(
    (set, get) => ({
      unlocked: {},
      evaluate: () => {
        const { favorites, recentPlays } = useMiniGamesStore.getState();
        const scores = useLocalScoresStore.getState().scoresByGameId;
        const unlocked = get().unlocked;
        const fresh = earnedAchievements({ scores, recents: recentPlays, favorites }, unlocked).filter((id) => unlocked[id] === undefined);
        if (fresh.length === 0) return [];
        const now = Date.now();
        set({ unlocked: { ...unlocked, ...Object.fromEntries(fresh.map((id) => [id, now])) } });
        return fresh;
      },
      reset: () => set({ unlocked: {} }),
    }),
    persisted<AchievementsState, Pick<AchievementsState, 'unlocked'>>('qu3nzo.minigames.achievements', 1, (s) => ({ unlocked: s.unlocked })),
  ),
);

/** Achievements waiting to be shown as toasts, oldest first. */
interface ToastQueueState {
  queue: { key: number; id: string }[];
  push(ids: string[]): void;
  shift(): void;
}
let toastKey = 0;
export const useAchievementToasts = create<ToastQueueState>()((set, get) => ({
  queue: [],
  push: (ids) => ids.length > 0 && set({ queue: [...get().queue, ...ids.map((id) => ({ key: ++toastKey, id }))] }),
  shift: () => set({ queue: get().queue.slice(1) }),
}));
