// Which of the studio's side panels and menus are open. Chat, badges and
// polls share one place: opening one closes the two others.
import { create } from 'zustand';

export type SidePanel = 'chat' | 'badges' | 'polls';
export type Toggle = 'regie' | 'overlay' | 'alerts' | 'livePanels' | 'costream';

interface PanelsUiState {
  side: SidePanel | null;
  open: Record<Toggle, boolean>;
  actions: {
    toggleSide(panel: SidePanel): void;
    closeSide(): void;
    toggle(which: Toggle): void;
    set(which: Toggle, open: boolean): void;
  };
}

export const usePanelsUiStore = create<PanelsUiState>()((set) => ({
  side: null,
  open: { regie: false, overlay: false, alerts: false, livePanels: false, costream: false },
  actions: {
    toggleSide: (panel) => set((s) => ({ side: s.side === panel ? null : panel })),
    closeSide: () => set({ side: null }),
    toggle: (which) => set((s) => ({ open: { ...s.open, [which]: !s.open[which] } })),
    set: (which, open) => set((s) => ({ open: { ...s.open, [which]: open } })),
  },
}));
