// The own follow graph: whom the user follows (with the live-alert bell of
// each follow) and who follows the user.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import type { FollowEntry, FollowingEntry } from '../../generated/social.records';
import { friendsApi } from '../api';

export interface GraphUser { userId: string; pseudo: string; avatarUrl: string | null; usernameStyle: string | null; notifyLive?: boolean }

interface GraphState {
  following: Set<string>;
  followers: Set<string>;
  followingUsers: GraphUser[];
  followersUsers: GraphUser[];
  hydrated: boolean;
  hydrating: boolean;
  lastError: string | null;
  actions: {
    hydrate(): Promise<void>;
    /** The bell of one follow, flipped at once and put back on refusal. */
    setNotifyLive(userId: string, enabled: boolean): Promise<void>;
    reset(): void;
  };
}

/** A follow as the lists keep it: the profile's avatar is read as stored (an empty one is none here). */
export function graphUserFromRow(row: FollowEntry | FollowingEntry): GraphUser {
  const notifyLive = 'notify_live' in row ? row.notify_live : null;
  return {
    userId: row.user_id,
    pseudo: row.pseudo,
    avatarUrl: row.avatar_url || null,
    usernameStyle: row.username_style,
    ...(notifyLive !== null ? { notifyLive } : {}),
  };
}

const defaults = () => ({
  following: new Set<string>(),
  followers: new Set<string>(),
  followingUsers: [] as GraphUser[],
  followersUsers: [] as GraphUser[],
  hydrated: false,
  hydrating: false,
  lastError: null as string | null,
});


export const useMyGraphStore = create<GraphState>()((set, get) => ({
  ...defaults(),
  actions: {
    hydrate: async () => {
      if (get().hydrating) return;
      set({ hydrating: true });
      try {
        const graph = await friendsApi.myGraph();
        const followingUsers = graph.following.map(graphUserFromRow);
        const followersUsers = graph.followers.map(graphUserFromRow);
        set({
          followingUsers,
          followersUsers,
          following: new Set(followingUsers.map((u) => u.userId)),
          followers: new Set(followersUsers.map((u) => u.userId)),
          hydrated: true,
          lastError: null,
        });
      } catch (e) {
        console.error('[my-graph] hydrate:', e);
        set({ lastError: errorText(e) });
      } finally {
        set({ hydrating: false });
      }
    },
    setNotifyLive: async (userId, enabled) => {
      const flip = (value: boolean) => set((s) => ({ followingUsers: s.followingUsers.map((u) => (u.userId === userId ? { ...u, notifyLive: value } : u)) }));
      flip(enabled);
      try {
        await friendsApi.setNotifyLive(Number(userId), enabled);
      } catch (e) {
        flip(!enabled);
        throw e;
      }
    },
    reset: () => set(defaults()),
  },
}));
