// Which of the shell's menus is open, for the few places outside the menu
// that open it (the tray's status item opens the user menu).
import { create } from 'zustand';

interface MenusState {
  userMenuOpen: boolean;
  setUserMenuOpen(open: boolean): void;
}

export const useMenusStore = create<MenusState>()((set) => ({
  userMenuOpen: false,
  setUserMenuOpen: (userMenuOpen) => set({ userMenuOpen }),
}));
