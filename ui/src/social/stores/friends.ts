import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { useAuthStore } from '../../shell/stores/auth';
import { friendsApi, type FriendRow, type Suggestion } from '../api';
import { onAccountSwitch } from '../../shell/stores/accountScope';

export type FriendPresence = 'online' | 'idle' | 'dnd' | 'offline' | 'in-game' | 'streaming';
export const FRIEND_PRESENCES: FriendPresence[] = ['online', 'idle', 'dnd', 'offline', 'in-game', 'streaming'];
export interface FriendEntry {
  userId: string;
  pseudo: string;
  nickname?: string | null;
  avatarUrl?: string | null;
  usernameStyle?: string | null;
  trustScore?: number;
  tier?: string;
  initiatorId?: string | null;
  updatedAt?: string;
}
export interface Recommendation { userId: string; pseudo: string; avatarUrl: string | null; mutualUserIds: string[]; reason: string }
export type FriendList = 'friends' | 'requests-in' | 'requests-out' | 'blocked' | 'suggestions';
export interface HydrationError { list: FriendList | 'graph'; message: string }

export const RECOMMENDATION_LIMIT = 20;

/** The name a friend entry is shown with: the nickname when there is one. */
export const shownName = (f: Pick<FriendEntry, 'pseudo' | 'nickname'>) => (f.nickname ?? '').trim() || f.pseudo;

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
    /** Local forms, used without a session: a request by exact pseudo
     *  answers the refusal text, or null when it was added. */
    sendRequest(pseudo: string): string | null;
    cancelRequest(userId: string): void;
    acceptRequest(userId: string): void;
    declineRequest(userId: string): void;
    block(userId: string): void;
    unblock(userId: string): void;
    removeFriend(userId: string): void;
    acceptRecommendation(userId: string): void;
    setPresence(id: string, p: FriendPresence): void;
    setInGame(id: string, game: string): void;
    setStreaming(id: string, game: string | null): void;
    clearGame(id: string): void;
    setMyPresence(p: FriendPresence): void;
    setMyGame(g: string | null): void;
    hydrateFromBackend(): Promise<void>;
    apiSendRequest(targetUserId: string): Promise<void>;
    apiAcceptRequest(peerUserId: string): Promise<void>;
    apiDeclineRequest(peerUserId: string): Promise<void>;
    apiRemoveFriend(peerUserId: string): Promise<void>;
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

/** A back-end friend row as the lists keep it. The nickname and the profile's
 *  avatar are read as stored (a blank one is none here); the style is never
 *  stored blank. */
export function friendEntryFromRow(row: FriendRow): FriendEntry {
  return {
    userId: row.user_id,
    pseudo: row.pseudo,
    nickname: row.nickname?.trim() || null,
    avatarUrl: row.avatar_url || null,
    usernameStyle: row.username_style,
    trustScore: row.trust_score,
    tier: row.tier || 'normal',
    initiatorId: row.initiator_id,
    updatedAt: row.updated_at,
  };
}

export function recommendationFromRow(row: Suggestion): Recommendation {
  return {
    userId: row.user_id,
    pseudo: row.pseudo,
    avatarUrl: row.avatar_url || null,
    mutualUserIds: row.mutual_user_ids,
    reason: row.reason,
  };
}

/** The local id of a pseudo typed without a session: "u-" and the name in
 *  ASCII lower case, other characters folded to single hyphens. */
export function localIdOf(pseudo: string): string {
  const slug = pseudo
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `u-${slug || Math.random().toString(36).slice(2, 10)}`;
}

const without = (list: FriendEntry[], userId: string) => list.filter((f) => f.userId !== userId);
const has = (list: FriendEntry[], userId: string) => list.some((f) => f.userId === userId);

export const useFriendsStore = create<FriendsState>()((set, get) => {
  // A list whose read failed is not known to be empty: it answers null and
  // keeps what it held, its failure shows instead.
  const listed = async <T>(list: FriendList, read: Promise<T[]>, errors: HydrationError[]): Promise<T[] | null> => {
    try {
      return await read;
    } catch (e) {
      console.error(`[friends] hydrate ${list}:`, e);
      errors.push({ list, message: errorText(e) });
      return null;
    }
  };
  // A write goes to the back end first; only then are the lists read again.
  const thenHydrate = async (write: Promise<unknown>) => {
    await write;
    await get().actions.hydrateFromBackend();
  };
  const move = (userId: string, from: 'incomingRequests' | 'outgoingRequests' | 'friends' | 'blocked', to: 'friends' | 'blocked' | null) =>
    set((s) => {
      const entry = [...s.friends, ...s.incomingRequests, ...s.outgoingRequests, ...s.blocked].find((f) => f.userId === userId) ?? { userId, pseudo: userId };
      const next: Partial<FriendsState> = { [from]: without(s[from], userId) };
      if (to === 'blocked') {
        next.friends = without(s.friends, userId);
        next.incomingRequests = without(s.incomingRequests, userId);
        next.outgoingRequests = without(s.outgoingRequests, userId);
      }
      if (to) next[to] = [...without((next[to] as FriendEntry[] | undefined) ?? s[to], userId), entry];
      return next;
    });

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
      sendRequest: (typed) => {
        const pseudo = typed.trim();
        if (Array.from(pseudo).length < 2) return 'Pseudo trop court (min. 2 caractères).';
        const userId = localIdOf(pseudo);
        const s = get();
        if (has(s.friends, userId)) return 'Déjà dans tes amis.';
        if (has(s.outgoingRequests, userId)) return 'Demande déjà envoyée.';
        if (has(s.blocked, userId)) return 'Utilisateur bloqué — débloque-le d’abord.';
        if (has(s.incomingRequests, userId)) return 'Cette personne t’a déjà envoyé une demande — accepte-la.';
        set({ outgoingRequests: [...s.outgoingRequests, { userId, pseudo, updatedAt: new Date().toISOString() }] });
        return null;
      },
      cancelRequest: (userId) => move(userId, 'outgoingRequests', null),
      acceptRequest: (userId) => move(userId, 'incomingRequests', 'friends'),
      declineRequest: (userId) => move(userId, 'incomingRequests', null),
      block: (userId) => move(userId, 'friends', 'blocked'),
      unblock: (userId) => move(userId, 'blocked', null),
      removeFriend: (userId) => move(userId, 'friends', null),
      acceptRecommendation: (userId) => {
        const r = get().recommendations.find((x) => x.userId === userId);
        if (!r) return;
        set((s) => ({
          recommendations: s.recommendations.filter((x) => x.userId !== userId),
          outgoingRequests: [...without(s.outgoingRequests, userId), { userId, pseudo: r.pseudo, avatarUrl: r.avatarUrl }],
        }));
      },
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
          listed('friends', friendsApi.list('friends_list'), errors),
          listed('requests-in', friendsApi.list('friend_requests_incoming'), errors),
          listed('requests-out', friendsApi.list('friend_requests_outgoing'), errors),
          listed('blocked', friendsApi.list('friends_blocked_list'), errors),
          listed('suggestions', friendsApi.recommendations(RECOMMENDATION_LIMIT), errors),
        ]);
        const dismissed = new Set(get().dismissedRecommendations);
        const now = get();
        set({
          friends: friends?.map(friendEntryFromRow) ?? now.friends,
          incomingRequests: incoming?.map(friendEntryFromRow) ?? now.incomingRequests,
          outgoingRequests: outgoing?.map(friendEntryFromRow) ?? now.outgoingRequests,
          blocked: blocked?.map(friendEntryFromRow) ?? now.blocked,
          recommendations: recommendations?.map(recommendationFromRow).filter((r) => !dismissed.has(r.userId)) ?? now.recommendations,
          hydrationErrors: errors,
          hydrating: false,
        });
      },
      apiSendRequest: (targetUserId) => thenHydrate(friendsApi.sendRequest(targetUserId)),
      apiAcceptRequest: (peerUserId) => thenHydrate(friendsApi.accept(peerUserId)),
      apiDeclineRequest: (peerUserId) => thenHydrate(friendsApi.decline(peerUserId)),
      apiRemoveFriend: (peerUserId) => thenHydrate(friendsApi.remove(peerUserId)),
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
/** Whether friend actions go to the back end (a session is open). */
export const signedIn = () => !!useAuthStore.getState().token;
