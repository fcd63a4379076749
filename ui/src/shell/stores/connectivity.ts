import { create } from 'zustand';

interface ConnectivityState {
  online: boolean;
  wsConnected: boolean;
  wsLatencyMs: number | null;
  syncQueueCount: number;
  actions: {
    setOnline(v: boolean): void;
    setWsConnected(v: boolean): void;
    setWsLatencyMs(v: number | null): void;
    setSyncQueueCount(n: number): void;
    reset(): void;
  };
}

const defaults = { online: true, wsConnected: false, wsLatencyMs: null, syncQueueCount: 0 };

export const useConnectivityStore = create<ConnectivityState>()((set) => ({
  ...defaults,
  actions: {
    setOnline: (online) => set({ online }),
    setWsConnected: (wsConnected) => set({ wsConnected }),
    setWsLatencyMs: (wsLatencyMs) => set({ wsLatencyMs }),
    setSyncQueueCount: (syncQueueCount) => set({ syncQueueCount }),
    reset: () => set(defaults),
  },
}));
