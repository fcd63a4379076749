import { create } from 'zustand';

interface ConnectivityState {
  online: boolean;
  /** Whether this client answers the page (its socket is open). */
  clientReachable: boolean;
  wsConnected: boolean;
  wsLatencyMs: number | null;
  /** Everything waiting to go out: queued chat messages plus queued frames. */
  syncQueueCount: number;
  messageQueueCount: number;
  outboxCount: number;
  actions: {
    setOnline(v: boolean): void;
    setClientReachable(v: boolean): void;
    setWsConnected(v: boolean): void;
    setWsLatencyMs(v: number | null): void;
    /** Rows of the local message queue (chat messages written offline). */
    setMessageQueueCount(n: number): void;
    /** Real-time frames kept back until the link is up. */
    setOutboxCount(n: number): void;
    reset(): void;
  };
}

const defaults = { online: true, clientReachable: true, wsConnected: false, wsLatencyMs: null, syncQueueCount: 0, messageQueueCount: 0, outboxCount: 0 };

export const useConnectivityStore = create<ConnectivityState>()((set) => ({
  ...defaults,
  actions: {
    setOnline: (online) => set({ online }),
    // While the client does not answer, nothing is known of its real-time link.
    setClientReachable: (clientReachable) => set(clientReachable ? { clientReachable } : { clientReachable, wsConnected: false }),
    setWsConnected: (wsConnected) => set({ wsConnected }),
    setWsLatencyMs: (wsLatencyMs) => set({ wsLatencyMs }),
    setMessageQueueCount: (messageQueueCount) => set((s) => ({ messageQueueCount, syncQueueCount: messageQueueCount + s.outboxCount })),
    setOutboxCount: (outboxCount) => set((s) => ({ outboxCount, syncQueueCount: s.messageQueueCount + outboxCount })),
    reset: () => set(defaults),
  },
}));
