// "Wizz" nudges: the last ones sent and received, the per-peer cooldown, and
// the last one received, which the page plays as a shake.
import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { nudgesApi } from '../api';

export const NUDGE_COOLDOWN_MS = 5000;
const KEEP = 10;

export interface Nudge {
  id: string;
  at: number;
  direction: 'sent' | 'received';
  peerId: string;
  peerName: string;
}

export function newNudgeId(): string {
  return `nz-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

interface NudgeState {
  sent: Nudge[];
  received: Nudge[];
  lastIncoming: Nudge | null;
  cooldownUntil: Record<string, number>;
  actions: {
    /** Remaining cooldown towards a peer in ms (0 when a nudge may go). */
    cooldownLeft(peerId: string, now?: number): number;
    recordSent(peerId: string, peerName: string, now?: number): Nudge | null;
    /** A Wizz to a peer: refused while its cooldown runs (the answer then
     *  gives the time left), else recorded and sent when signed in. */
    send(peerId: string, peerName: string, now?: number): { sent: true } | { sent: false; waitMs: number };
    /** A nudge from someone; one whose id is already known is ignored. */
    receive(n: { id: string; peerId: string; peerName: string; at: number }): boolean;
    reset(): void;
  };
}

const defaults = () => ({ sent: [] as Nudge[], received: [] as Nudge[], lastIncoming: null, cooldownUntil: {} });

export const useNudgeStore = create<NudgeState>()((set, get) => ({
  ...defaults(),
  actions: {
    cooldownLeft: (peerId, now = Date.now()) => Math.max(0, (get().cooldownUntil[peerId] ?? 0) - now),
    recordSent: (peerId, peerName, now = Date.now()) => {
      if (get().actions.cooldownLeft(peerId, now) > 0) return null;
      const nudge: Nudge = { id: newNudgeId(), at: now, direction: 'sent', peerId, peerName };
      set((s) => ({ sent: [nudge, ...s.sent].slice(0, KEEP), cooldownUntil: { ...s.cooldownUntil, [peerId]: now + NUDGE_COOLDOWN_MS } }));
      return nudge;
    },
    send: (peerId, peerName, now = Date.now()) => {
      const waitMs = get().actions.cooldownLeft(peerId, now);
      if (waitMs > 0 || !get().actions.recordSent(peerId, peerName, now)) return { sent: false, waitMs };
      // The Wizz is fire-and-forget: its refusal (a blocked pair, the rate
      // limit) is not shown.
      if (useAuthStore.getState().token && /^\d+$/.test(peerId) && Number(peerId) > 0) nudgesApi.send(Number(peerId)).catch(() => undefined);
      return { sent: true };
    },
    receive: ({ id, peerId, peerName, at }) => {
      if (get().received.some((n) => n.id === id)) return false;
      const nudge: Nudge = { id, at, direction: 'received', peerId, peerName };
      set((s) => ({ received: [nudge, ...s.received].slice(0, KEEP), lastIncoming: nudge }));
      return true;
    },
    reset: () => set(defaults()),
  },
}));

onAccountSwitch(() => useNudgeStore.getState().actions.reset());
