// The active one-to-one call, app-wide and never persisted: at most one at a
// time, outgoing (session id 0 until the ring is registered) or answered.
// The conversation pane starts a call with `startCall`; the call overlay
// rings, runs and ends it.
import { create } from 'zustand';
import type { IncomingCall } from '../calls/logic';

export interface ActiveCall {
  sessionId: number;
  peerId: string;
  peerPseudo: string;
  peerAvatar: string | null;
  video: boolean;
  isCaller: boolean;
}

export interface CallPeer { id: string; pseudo: string; avatar: string | null }

interface CallsState {
  active: ActiveCall | null;
  actions: {
    /** False when a call is already active (only one at a time). */
    startOutgoing(peer: CallPeer, video: boolean): boolean;
    setSessionId(sessionId: number): void;
    acceptIncoming(call: IncomingCall): void;
    clear(): void;
  };
}

export const useCallsStore = create<CallsState>()((set, get) => ({
  active: null,
  actions: {
    startOutgoing: (peer, video) => {
      if (get().active) return false;
      set({ active: { sessionId: 0, peerId: peer.id, peerPseudo: peer.pseudo, peerAvatar: peer.avatar, video, isCaller: true } });
      return true;
    },
    setSessionId: (sessionId) => {
      const active = get().active;
      if (active) set({ active: { ...active, sessionId } });
    },
    acceptIncoming: (call) =>
      set({ active: { sessionId: call.sessionId, peerId: call.fromUser, peerPseudo: call.fromPseudo, peerAvatar: call.fromAvatar, video: call.video, isCaller: false } }),
    clear: () => set({ active: null }),
  },
}));

/** Starts an outgoing call to a friend; false when a call is already active
 *  or the id is not a user id. */
export function startCall(userId: string | number, options: { pseudo?: string; avatar?: string | null; video?: boolean } = {}): boolean {
  const id = String(userId);
  if (!/^[1-9]\d*$/.test(id)) return false;
  return useCallsStore.getState().actions.startOutgoing({ id, pseudo: options.pseudo || `User ${id}`, avatar: options.avatar ?? null }, options.video ?? false);
}
