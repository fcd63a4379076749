// Co-streaming with other streamers of the app: who is invited, who joined,
// and the layout. Held for the session only.
import { create } from 'zustand';

export const MAX_PARTICIPANTS = 11;
export type CostreamStatus = 'invited' | 'joined' | 'declined' | 'left';
export interface Participant { streamId: string; name: string; status: CostreamStatus; isSelf: boolean; at: number }
export interface CostreamInvite { inviteId: string; fromStreamId: string; fromName: string; at: number }

interface CostreamState {
  layout: 'side-by-side' | 'composite';
  hostStreamId: string | null;
  participants: Participant[];
  incomingInvites: CostreamInvite[];
  activeSpeakerStreamId: string | null;
  actions: {
    /** The user hosts: their own stream heads the list. */
    host(streamId: string, name: string): void;
    /** Adds an invited streamer; false when the list is full or already holds them. */
    invite(streamId: string, name: string): boolean;
    remove(streamId: string): void;
    setLayout(layout: 'side-by-side' | 'composite'): void;
    reset(): void;
  };
}

const fresh = () => ({ layout: 'side-by-side' as const, hostStreamId: null, participants: [] as Participant[], incomingInvites: [] as CostreamInvite[], activeSpeakerStreamId: null });

export const useCostreamStore = create<CostreamState>()((set, get) => ({
  ...fresh(),
  actions: {
    host: (streamId, name) => {
      const others = get().participants.filter((p) => !p.isSelf && p.streamId !== streamId);
      set({ hostStreamId: streamId, participants: [{ streamId, name, status: 'joined', isSelf: true, at: Date.now() }, ...others] });
    },
    invite: (streamId, name) => {
      const list = get().participants;
      if (list.length >= MAX_PARTICIPANTS || list.some((p) => p.streamId === streamId)) return false;
      set({ participants: [...list, { streamId, name, status: 'invited', isSelf: false, at: Date.now() }] });
      return true;
    },
    remove: (streamId) => set((s) => ({ participants: s.participants.filter((p) => p.isSelf || p.streamId !== streamId) })),
    setLayout: (layout) => set({ layout }),
    reset: () => set(fresh()),
  },
}));

/** The invitation id: own stream, "->", target, ":" and the time in milliseconds. */
export const inviteIdFor = (own: string, target: string, now = Date.now()) => `${own}->${target}:${now}`;
