import { create } from 'zustand';
import { errorText, invoke } from '../../shell/bridge';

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
    hydrateFromBackend(token: string): Promise<void>;
    apiSendRequest(token: string, targetUserId: string): Promise<void>;
    apiAccept(token: string, peerUserId: string): Promise<void>;
    apiDecline(token: string, peerUserId: string): Promise<void>;
    apiRemove(token: string, peerUserId: string): Promise<void>;
    apiBlock(token: string, targetUserId: string): Promise<void>;
    apiUnblock(token: string, peerUserId: string): Promise<void>;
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
  const rows = async (list: FriendList, cmd: string, args: Record<string, unknown>, errors: HydrationError[]) => {
    try {
      const v = await invoke<unknown>(cmd, args);
      return Array.isArray(v) ? (v as Record<string, unknown>[]) : [];
    } catch (e) {
      console.error(`[friends] hydrate ${list}:`, e);
      errors.push({ list, message: errorText(e) });
      return [];
    }
  };
  // A write goes to the back end first; only then are the lists read again.
  const thenHydrate = async (token: string, cmd: string, args: Record<string, unknown>) => {
    await invoke(cmd, { token, ...args });
    await get().actions.hydrateFromBackend(token);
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
      hydrateFromBackend: async (token) => {
        set({ hydrating: true });
        const errors: HydrationError[] = [];
        const [friends, incoming, outgoing, blocked, recommendations] = await Promise.all([
          rows('friends', 'friends_list', { token }, errors),
          rows('incoming', 'friend_requests_incoming', { token }, errors),
          rows('outgoing', 'friend_requests_outgoing', { token }, errors),
          rows('blocked', 'friends_blocked_list', { token }, errors),
          rows('recommendations', 'relations_recommendations', { token, limit: RECOMMENDATION_LIMIT }, errors),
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
      apiSendRequest: (token, targetUserId) => thenHydrate(token, 'friend_send_request', { targetUserId }),
      apiAccept: (token, peerUserId) => thenHydrate(token, 'friend_accept', { peerUserId }),
      apiDecline: (token, peerUserId) => thenHydrate(token, 'friend_decline', { peerUserId }),
      apiRemove: (token, peerUserId) => thenHydrate(token, 'friend_remove', { peerUserId }),
      apiBlock: (token, targetUserId) => thenHydrate(token, 'friend_block', { targetUserId }),
      apiUnblock: (token, peerUserId) => thenHydrate(token, 'friend_unblock', { peerUserId }),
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
