import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';

interface CarModeState { enabled: boolean; enable(): void; disable(): void; toggle(): void }

export const useCarModeStore = create<CarModeState>()(
  persist(
    (set, get) => ({
      enabled: false,
      enable: () => set({ enabled: true }),
      disable: () => set({ enabled: false }),
      toggle: () => set({ enabled: !get().enabled }),
    }),
    persisted('qu3nzo.car-mode', 0, (s) => ({ enabled: s.enabled })),
  ),
);
