// Layout state of the group screens.
import { create } from 'zustand';
import { onAccountSwitch } from './accountScope';

const defaults = () => ({
  sidebarLeftOpen: true,
  sidebarRightOpen: false,
  activeModal: null as string | null,
  focusMode: false,
  activeChannel: null as string | null,
  groupSettingsOpen: false,
  mainView: 'channels',
});

interface UIState extends ReturnType<typeof defaults> {
  toggleSidebarLeft(): void;
  toggleSidebarRight(): void;
  openModal(name: string): void;
  closeModal(): void;
  setFocusMode(on: boolean): void;
  setActiveChannel(id: string | null): void;
  openGroupSettings(): void;
  closeGroupSettings(): void;
  setMainView(view: string): void;
  reset(): void;
}

export const useUIStore = create<UIState>()((set, get) => ({
  ...defaults(),
  toggleSidebarLeft: () => set({ sidebarLeftOpen: !get().sidebarLeftOpen }),
  toggleSidebarRight: () => set({ sidebarRightOpen: !get().sidebarRightOpen }),
  openModal: (activeModal) => set({ activeModal }),
  closeModal: () => set({ activeModal: null }),
  setFocusMode: (focusMode) => set({ focusMode }),
  setActiveChannel: (activeChannel) => set({ activeChannel }),
  openGroupSettings: () => set({ groupSettingsOpen: true }),
  closeGroupSettings: () => set({ groupSettingsOpen: false }),
  setMainView: (mainView) => set({ mainView }),
  reset: () => set(defaults()),
}));

onAccountSwitch(() => useUIStore.getState().reset());
