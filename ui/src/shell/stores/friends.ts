import { create } from 'zustand';

export type FriendPresence = 'online' | 'idle' | 'dnd' | 'offline' | 'in-game' | 'streaming';
export const FRIEND_PRESENCES: FriendPresence[] = ['online', 'idle', 'dnd', 'offline', 'in-game', 'streaming'];
export interface FriendEntry { userId: string; pseudo: string; avatarUrl?: string | null; usernameStyle?: string | null; tier?: string }

interface FriendsState {
  friends: FriendEntry[];
  incomingRequests: FriendEntry[];
  outgoingRequests: FriendEntry[];
  blocked: FriendEntry[];
  presence: Record<string, FriendPresence>;
  currentGame: Record<string, string>;
  myPresence: FriendPresence;
  myGame: string | null;
  actions: {
    setFriends(list: FriendEntry[]): void;
    setPresence(id: string, p: FriendPresence): void;
    setInGame(id: string, game: string): void;
    setStreaming(id: string, game: string | null): void;
    clearGame(id: string): void;
    setMyPresence(p: FriendPresence): void;
    setMyGame(g: string | null): void;
    reset(): void;
  };
}

const defaults = () => ({
  friends: [], incomingRequests: [], outgoingRequests: [], blocked: [],
  presence: {}, currentGame: {}, myPresence: 'online' as FriendPresence, myGame: null,
});

export const useFriendsStore = create<FriendsState>()((set) => ({
  ...defaults(),
  actions: {
    setFriends: (friends) => set({ friends }),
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
    reset: () => set(defaults()),
  },
}));
