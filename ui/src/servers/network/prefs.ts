// What the network settings remember on this device: whether the local
// address is shown (it is hidden until asked, screen shares included).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

interface NetworkPrefsState {
  showLocalIp: boolean;
  actions: { setShowLocalIp(on: boolean): void };
}

export const useNetworkPrefsStore = create<NetworkPrefsState>()(
  persist(
    (set) => ({
      showLocalIp: false,
      actions: { setShowLocalIp: (on) => set({ showLocalIp: on }) },
    }),
    persisted<NetworkPrefsState>('qu3nzo.network-prefs.v1', 1, (s) => ({ showLocalIp: s.showLocalIp })),
  ),
);
