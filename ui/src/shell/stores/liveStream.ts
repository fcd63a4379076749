// The user's own live stream as far as the shell needs it: whether it is on
// air and which game it shows. The streaming screens drive it.
import { create } from 'zustand';

export type LiveStatus = 'idle' | 'connecting' | 'live';

interface LiveStreamState {
  status: LiveStatus;
  game: string | null;
  actions: {
    setStatus(status: LiveStatus, game?: string | null): void;
    reset(): void;
  };
}

export const useLiveStreamStore = create<LiveStreamState>()((set) => ({
  status: 'idle',
  game: null,
  actions: {
    setStatus: (status, game = null) => set({ status, game }),
    reset: () => set({ status: 'idle', game: null }),
  },
}));
