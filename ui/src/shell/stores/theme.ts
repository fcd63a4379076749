import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';

export const PALETTE_THEMES = ['cyber', 'sunset', 'aqua', 'mono', 'emerald', 'lavender', 'neon', 'midnight'] as const;
export type PaletteTheme = (typeof PALETTE_THEMES)[number];
export const PALETTE_PREVIEWS: Record<PaletteTheme, string> = {
  cyber: '#00ff9d', sunset: '#ffd166', aqua: '#3dffdc', mono: '#ffffff',
  emerald: '#10b981', lavender: '#a78bfa', neon: '#ff2ec2', midnight: '#3b6fff',
};

export type Slot = 'acid' | 'ice' | 'hot' | 'gold' | 'violet';
export const SLOTS: Slot[] = ['acid', 'ice', 'hot', 'gold', 'violet'];
export type Slots = Record<Slot, string>;
export interface Palette { name: string; description: string; primary: string; secondary: string }

interface ThemeState {
  paletteTheme: PaletteTheme;
  extractedPalettes: Palette[];
  paletteIndex: number;
  wallpaperVisible: boolean;
  headerWallpaper: boolean;
  lastAnalyzedUrl: string | null;
  isExtracting: boolean;
  adaptiveSlots: Slots | null;
  slotOverrides: Partial<Slots>;
  slotLocks: Record<Slot, boolean>;
  activeGroupTheme: { enabled?: boolean; wallpaper?: boolean; [k: string]: unknown } | null;
  activeGroupWallpaperUrl: string | null;
  actions: {
    setPaletteTheme(t: PaletteTheme): void;
    setExtractedPalettes(p: Palette[]): void;
    setPaletteIndex(i: number): void;
    setWallpaperVisible(v: boolean): void;
    setHeaderWallpaper(v: boolean): void;
    setLastAnalyzedUrl(u: string | null): void;
    setIsExtracting(v: boolean): void;
    setAdaptiveSlots(s: Slots | null): void;
    setSlotOverride(slot: Slot, colour: string): void;
    toggleSlotLock(slot: Slot): void;
    clearSlotOverride(slot: Slot): void;
    setActiveGroupTheme(theme: ThemeState['activeGroupTheme'], wallpaperUrl?: string | null): void;
  };
}

export const useThemeStore = create<ThemeState>()(
  persist(
    (set, get) => ({
      paletteTheme: 'cyber',
      extractedPalettes: [],
      paletteIndex: 0,
      wallpaperVisible: true,
      headerWallpaper: false,
      lastAnalyzedUrl: null,
      isExtracting: false,
      adaptiveSlots: null,
      slotOverrides: {},
      slotLocks: { acid: false, ice: false, hot: false, gold: false, violet: false },
      activeGroupTheme: null,
      activeGroupWallpaperUrl: null,
      actions: {
        setPaletteTheme: (paletteTheme) => set({ paletteTheme }),
        setExtractedPalettes: (extractedPalettes) => set({ extractedPalettes }),
        setPaletteIndex: (paletteIndex) => set({ paletteIndex }),
        setWallpaperVisible: (wallpaperVisible) => set({ wallpaperVisible }),
        setHeaderWallpaper: (headerWallpaper) => set({ headerWallpaper }),
        setLastAnalyzedUrl: (lastAnalyzedUrl) => set({ lastAnalyzedUrl }),
        setIsExtracting: (isExtracting) => set({ isExtracting }),
        setAdaptiveSlots: (adaptiveSlots) => set({ adaptiveSlots }),
        setSlotOverride: (slot, colour) => set({ slotOverrides: { ...get().slotOverrides, [slot]: colour } }),
        toggleSlotLock: (slot) => set({ slotLocks: { ...get().slotLocks, [slot]: !get().slotLocks[slot] } }),
        clearSlotOverride: (slot) => {
          const slotOverrides = { ...get().slotOverrides };
          delete slotOverrides[slot];
          set({ slotOverrides, slotLocks: { ...get().slotLocks, [slot]: false } });
        },
        setActiveGroupTheme: (theme, wallpaperUrl = null) =>
          set({ activeGroupTheme: theme, activeGroupWallpaperUrl: theme ? wallpaperUrl : null }),
      },
    }),
    persisted('qu3nzo-theme-v13', 0, (s) => ({
      paletteTheme: s.paletteTheme,
      paletteIndex: s.paletteIndex,
      wallpaperVisible: s.wallpaperVisible,
      headerWallpaper: s.headerWallpaper,
      slotOverrides: s.slotOverrides,
      slotLocks: s.slotLocks,
    })),
  ),
);
