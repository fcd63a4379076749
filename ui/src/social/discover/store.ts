// The discovery store, in memory only: the people and groups shown by the
// discover panel and what was followed or joined from its cards. The marks
// follow what the server accepted, so a refused follow or join leaves none.
import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { sessionToken } from '../../shell/bridge/calls';
import { profilesApi } from '../api';
import { groupDirectoryApi } from '../areaCalls';
import { groupsFromRows, usersFromRows, type DiscoveredGroup, type DiscoveredUser } from './logic';

export const DISCOVER_LIMIT = 24;

interface DiscoveryState {
  users: DiscoveredUser[];
  groups: DiscoveredGroup[];
  following: Set<string>;
  /** Follows undone from this screen, which the follow graph may still hold. */
  unfollowed: Set<string>;
  joinedGroups: Set<string>;
  loading: boolean;
  actions: {
    /** Follows `userId`, or stops following when `followed`; throws the refusal. */
    toggleFollow(userId: string, followed: boolean): Promise<void>;
    /** Joins the group; a joined group stays joined (no command leaves one). */
    toggleJoin(groupId: string): Promise<void>;
    hydrateFromBackend(): Promise<void>;
    /** Forgets the marks: each opening of the panel starts without them. */
    clearMarks(): void;
    reset(): void;
  };
}

const defaults = () => ({
  users: [] as DiscoveredUser[],
  groups: [] as DiscoveredGroup[],
  following: new Set<string>(),
  unfollowed: new Set<string>(),
  joinedGroups: new Set<string>(),
  loading: false,
});

const withItem = (set: Set<string>, id: string) => new Set(set).add(id);
const without = (set: Set<string>, id: string) => {
  const next = new Set(set);
  next.delete(id);
  return next;
};

// A newer load wins over an older one still running.
let generation = 0;

export const useDiscoveryStore = create<DiscoveryState>()((set) => ({
  ...defaults(),
  actions: {
    toggleFollow: async (userId, followed) => {
      const id = Number(userId);
      if (followed) {
        await profilesApi.unfollow(id);
        set((s) => ({ following: without(s.following, userId), unfollowed: withItem(s.unfollowed, userId) }));
      } else {
        await profilesApi.follow(id);
        set((s) => ({ following: withItem(s.following, userId), unfollowed: without(s.unfollowed, userId) }));
      }
    },
    toggleJoin: async (groupId) => {
      await groupDirectoryApi.joinById(groupId);
      set((s) => ({ joinedGroups: withItem(s.joinedGroups, groupId) }));
    },
    hydrateFromBackend: async () => {
      const mine = ++generation;
      set({ loading: true });
      try {
        const found = await groupDirectoryApi.search('', DISCOVER_LIMIT);
        const users = usersFromRows(found.users);
        const groups = sessionToken() ? groupsFromRows(await groupDirectoryApi.browsePublic(DISCOVER_LIMIT)) : [];
        if (mine === generation) set({ users, groups });
      } catch (e) {
        console.warn('[discover] load:', e);
        if (mine === generation) set({ users: [], groups: [] });
      } finally {
        if (mine === generation) set({ loading: false });
      }
    },
    clearMarks: () => set({ following: new Set(), unfollowed: new Set(), joinedGroups: new Set() }),
    reset: () => {
      generation++;
      set(defaults());
    },
  },
}));

onAccountSwitch(() => useDiscoveryStore.getState().actions.reset());
