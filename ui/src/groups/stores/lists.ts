// Small persisted stores of the group list: favourite groups, the voice rooms
// joined lately, and the game whose roles the members view shows per group.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

interface FavouritesState {
  favorites: string[];
  toggle(groupId: string): void;
}
export const useGroupFavoritesStore = create<FavouritesState>()(
  persist(
    (set, get) => ({
      favorites: [],
      toggle: (id) => set({ favorites: get().favorites.includes(id) ? get().favorites.filter((x) => x !== id) : [...get().favorites, id] }),
    }),
    persisted('qu3nzo:groupFavorites', 1, (s) => ({ favorites: s.favorites })),
  ),
);

export interface RecentVoice { groupId: string; channelId: string; groupName: string; channelName: string; groupIconUrl: string | null; lastJoinedAt: number }
interface RecentVoiceState {
  recent: RecentVoice[];
  record(entry: Omit<RecentVoice, 'lastJoinedAt'>): void;
}
export const useRecentVoiceStore = create<RecentVoiceState>()(
  persist(
    (set, get) => ({
      recent: [],
      record: (entry) => set({ recent: [{ ...entry, lastJoinedAt: Date.now() }, ...get().recent.filter((r) => r.channelId !== entry.channelId)].slice(0, 8) }),
    }),
    persisted('qu3nzo:recentVoice', 1, (s) => ({ recent: s.recent })),
  ),
);

interface ActiveGameState {
  byGroup: Record<string, string>;
  set(groupId: string, game: string | null): void;
}
export const useActiveGameStore = create<ActiveGameState>()(
  persist(
    (set, get) => ({
      byGroup: {},
      set: (groupId, game) => {
        const byGroup = { ...get().byGroup };
        if (game) byGroup[groupId] = game;
        else delete byGroup[groupId];
        set({ byGroup });
      },
    }),
    persisted('quenzo.activeGameByGroup', 1, (s) => ({ byGroup: s.byGroup })),
  ),
);

/** The list's scope, kept across launches. */
export const LIST_SCOPE_KEY = 'qu3nzo:groupsScope';

/** The association details of a group created as an association, kept on
 *  this device only. */
export interface GroupMeta { subType?: string; rna?: string; purpose?: string; presidentEmail?: string; website?: string; board?: { role: string; email: string }[] }
interface GroupMetaState {
  byGroup: Record<string, GroupMeta>;
  setGroupMeta(groupId: string, meta: GroupMeta): void;
}
export const useGroupMetaStore = create<GroupMetaState>()(
  persist(
    (set, get) => ({
      byGroup: {},
      setGroupMeta: (groupId, meta) => set({ byGroup: { ...get().byGroup, [groupId]: meta } }),
    }),
    persisted('qu3nzo:groupMeta', 1, (s) => ({ byGroup: s.byGroup })),
  ),
);
