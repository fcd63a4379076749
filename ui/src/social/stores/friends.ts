import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { friendsApi } from '../api';
import { onAccountSwitch } from '../../shell/stores/accountScope';

export type FriendPresence = 'online' | 'idle' | 'dnd' | 'offline' | 'in-game' | 'streaming';
export const FRIEND_PRESENCES: FriendPresence[] = ['online', 'idle', 'dnd', 'offline', 'in-game', 'streaming'];
export interface FriendEntry { userId: string; pseudo: string; avatarUrl?: string | null; usernameStyle?: string | null; tier?: string }
export interface Recommendation { userId: string; pseudo: string; avatarUrl: string | null; mutualUserIds: string[]; reason: string }
export type FriendList = 'friends' | 'incoming' | 'outgoing' | 'blocked' | 'recommendations';
export interface HydrationError { list: FriendList; message: string }

export const RECOMMENDATION_LIMIT = 20;

interface FriendsState {
  friends: FriendEntry[];
  incomingRequests: FriendEntry[];
  outgoingRequests: FriendEntry[];
  blocked: FriendEntry[];
  recommendations: Recommendation[];
  dismissedRecommendations: string[];
  presence: Record<string, FriendPresence>;
  currentGame: Record<string, string>;
  myPresence: FriendPresence;
  myGame: string | null;
  hydrationErrors: HydrationError[];
  hydrating: boolean;
  actions: {
    setFriends(list: FriendEntry[]): void;
    setIncomingRequests(list: FriendEntry[]): void;
    setOutgoingRequests(list: FriendEntry[]): void;
    setBlocked(list: FriendEntry[]): void;
    setRecommendations(list: Recommendation[]): void;
    dismissRecommendation(userId: string): void;
    /** A request just sent, shown before the next hydration. */
    addOutgoingRequest(entry: FriendEntry): void;
    /** A request accepted here: the sender becomes a friend at once. */
    acceptIncomingRequest(userId: string): void;
    /** A request declined or cancelled, whichever side it was on. */
    dropRequest(userId: string): void;
    setPresence(id: string, p: FriendPresence): void;
    setInGame(id: string, game: string): void;
    setStreaming(id: string, game: string | null): void;
    clearGame(id: string): void;
    setMyPresence(p: FriendPresence): void;
    setMyGame(g: string | null): void;
    hydrateFromBackend(): Promise<void>;
    apiSendRequest(targetUserId: string): Promise<void>;
    apiAccept(peerUserId: string): Promise<void>;
    apiDecline(peerUserId: string): Promise<void>;
    apiRemove(peerUserId: string): Promise<void>;
    apiBlock(targetUserId: string): Promise<void>;
    apiUnblock(peerUserId: string): Promise<void>;
    seedDemo(): void;
    reset(): void;
  };
}

const defaults = () => ({
  friends: [] as FriendEntry[],
  incomingRequests: [] as FriendEntry[],
  outgoingRequests: [] as FriendEntry[],
  blocked: [] as FriendEntry[],
  recommendations: [] as Recommendation[],
  dismissedRecommendations: [] as string[],
  presence: {} as Record<string, FriendPresence>,
  currentGame: {} as Record<string, string>,
  myPresence: 'online' as FriendPresence,
  myGame: null as string | null,
  hydrationErrors: [] as HydrationError[],
  hydrating: false,
});

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const optText = (v: unknown) => (typeof v === 'string' && v ? v : null);

/** A back-end friend row; the nickname is shown when the user has one. */
export function friendEntryFromRow(row: Record<string, unknown>): FriendEntry {
  const nickname = typeof row.nickname === 'string' ? row.nickname.trim() : '';
  return {
    userId: text(row.user_id),
    pseudo: nickname || text(row.pseudo),
    avatarUrl: optText(row.avatar_url),
    usernameStyle: optText(row.username_style),
    tier: typeof row.tier === 'string' && row.tier ? row.tier : 'normal',
  };
}

export function recommendationFromRow(row: Record<string, unknown>): Recommendation {
  return {
    userId: text(row.user_id),
    pseudo: text(row.pseudo),
    avatarUrl: optText(row.avatar_url),
    mutualUserIds: Array.isArray(row.mutual_user_ids) ? row.mutual_user_ids.map(text) : [],
    reason: text(row.reason),
  };
}

const without = (list: FriendEntry[], userId: string) => list.filter((f) => f.userId !== userId);

export const useFriendsStore = create<FriendsState>()((set, get) => {
  const rows = async (list: FriendList, read: Promise<unknown>, errors: HydrationError[]) => {
    try {
      const v = await read;
      return Array.isArray(v) ? (v as Record<string, unknown>[]) : [];
    } catch (e) {
      console.error(`[friends] hydrate ${list}:`, e);
      errors.push({ list, message: errorText(e) });
      return [];
    }
  };
  // A write goes to the back end first; only then are the lists read again.
  const thenHydrate = async (write: Promise<unknown>) => {
    await write;
    await get().actions.hydrateFromBackend();
  };

  return {
    ...defaults(),
    actions: {
      setFriends: (friends) => set({ friends }),
      setIncomingRequests: (incomingRequests) => set({ incomingRequests }),
      setOutgoingRequests: (outgoingRequests) => set({ outgoingRequests }),
      setBlocked: (blocked) => set({ blocked }),
      setRecommendations: (recommendations) => set({ recommendations }),
      dismissRecommendation: (userId) =>
        set((s) => ({
          dismissedRecommendations: s.dismissedRecommendations.includes(userId) ? s.dismissedRecommendations : [...s.dismissedRecommendations, userId],
          recommendations: s.recommendations.filter((r) => r.userId !== userId),
        })),
      addOutgoingRequest: (entry) => set((s) => ({ outgoingRequests: [...without(s.outgoingRequests, entry.userId), entry] })),
      acceptIncomingRequest: (userId) =>
        set((s) => {
          const entry = s.incomingRequests.find((f) => f.userId === userId);
          return {
            incomingRequests: without(s.incomingRequests, userId),
            friends: entry ? [...without(s.friends, userId), entry] : s.friends,
          };
        }),
      dropRequest: (userId) =>
        set((s) => ({ incomingRequests: without(s.incomingRequests, userId), outgoingRequests: without(s.outgoingRequests, userId) })),
      setPresence: (id, p) => set((s) => ({ presence: { ...s.presence, [id]: p } })),
      setInGame: (id, game) => set((s) => ({ presence: { ...s.presence, [id]: 'in-game' }, currentGame: { ...s.currentGame, [id]: game } })),
      setStreaming: (id, game) =>
        set((s) => {
          const currentGame = { ...s.currentGame };
          if (game) currentGame[id] = game;
          else delete currentGame[id];
          return { presence: { ...s.presence, [id]: 'streaming' }, currentGame };
        }),
      clearGame: (id) =>
        set((s) => {
          const currentGame = { ...s.currentGame };
          delete currentGame[id];
          return { currentGame };
        }),
      setMyPresence: (myPresence) => set({ myPresence }),
      setMyGame: (myGame) => set({ myGame }),
      hydrateFromBackend: async () => {
        set({ hydrating: true });
        const errors: HydrationError[] = [];
        const [friends, incoming, outgoing, blocked, recommendations] = await Promise.all([
          rows('friends', friendsApi.rows('friends_list'), errors),
          rows('incoming', friendsApi.rows('friend_requests_incoming'), errors),
          rows('outgoing', friendsApi.rows('friend_requests_outgoing'), errors),
          rows('blocked', friendsApi.rows('friends_blocked_list'), errors),
          rows('recommendations', friendsApi.rows('relations_recommendations', { limit: RECOMMENDATION_LIMIT }), errors),
        ]);
        const dismissed = new Set(get().dismissedRecommendations);
        set({
          friends: friends.map(friendEntryFromRow),
          incomingRequests: incoming.map(friendEntryFromRow),
          outgoingRequests: outgoing.map(friendEntryFromRow),
          blocked: blocked.map(friendEntryFromRow),
          recommendations: recommendations.map(recommendationFromRow).filter((r) => !dismissed.has(r.userId)),
          hydrationErrors: errors,
          hydrating: false,
        });
      },
      apiSendRequest: (targetUserId) => thenHydrate(friendsApi.sendRequest(targetUserId)),
      apiAccept: (peerUserId) => thenHydrate(friendsApi.accept(peerUserId)),
      apiDecline: (peerUserId) => thenHydrate(friendsApi.decline(peerUserId)),
      apiRemove: (peerUserId) => thenHydrate(friendsApi.remove(peerUserId)),
      apiBlock: (targetUserId) => thenHydrate(friendsApi.block(targetUserId)),
      apiUnblock: (peerUserId) => thenHydrate(friendsApi.unblock(peerUserId)),
      seedDemo: () => {
        const demo = (userId: string, pseudo: string): FriendEntry => ({ userId, pseudo, avatarUrl: null, usernameStyle: null, tier: 'normal' });
        set({
          friends: [demo('demo-1', 'Nyx'), demo('demo-2', 'Kai'), demo('demo-3', 'Lune')],
          incomingRequests: [demo('demo-4', 'Orso')],
          outgoingRequests: [demo('demo-5', 'Mira')],
          blocked: [],
          recommendations: [{ userId: 'demo-6', pseudo: 'Sable', avatarUrl: null, mutualUserIds: ['demo-1'], reason: 'mutual_friends' }],
          presence: { 'demo-1': 'online', 'demo-2': 'in-game', 'demo-3': 'offline' },
          currentGame: { 'demo-2': 'Counter-Strike 2' },
        });
      },
      reset: () => set(defaults()),
    },
  };
});

// Another account's friends and their presence never stay on screen.
onAccountSwitch(() => useFriendsStore.getState().actions.reset());
