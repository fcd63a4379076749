// Preset window sizes for checking the layout, and applying one to the window.
import type { Breakpoint } from '../../shell/kit/breakpoints';
import { consoleWindowApi } from '../api';

export interface DisplayPreset { name: string; width: number; height: number }
export type PresetGroup = 'mobiles' | 'tablets' | 'desktops';

export const DISPLAY_PRESETS: Record<PresetGroup, DisplayPreset[]> = {
  mobiles: [
    { name: 'iPhone SE', width: 375, height: 667 },
    { name: 'iPhone 15', width: 390, height: 844 },
    { name: 'iPhone 15 Pro Max', width: 430, height: 932 },
    { name: 'Galaxy S', width: 360, height: 800 },
    { name: 'Pixel', width: 412, height: 915 },
  ],
  tablets: [
    { name: 'iPad Mini', width: 768, height: 1024 },
    { name: 'iPad Air', width: 820, height: 1180 },
    { name: 'iPad Pro 11"', width: 834, height: 1194 },
    { name: 'Surface', width: 912, height: 1368 },
  ],
  desktops: [
    { name: 'Laptop HD', width: 1366, height: 768 },
    { name: 'Laptop (défaut)', width: 1280, height: 800 },
    { name: 'HD+', width: 1600, height: 900 },
    { name: 'Full HD', width: 1920, height: 1080 },
    { name: 'QHD', width: 2560, height: 1440 },
  ],
};

export const presetKey = (p: DisplayPreset) => `${p.width}x${p.height}`;

export const BREAKPOINT_LABELS: Record<Breakpoint, string> = {
  xs: 'Mobile portrait', sm: 'Mobile paysage', md: 'Tablette', lg: 'Desktop', xl: 'Desktop XL',
};

export const PRESET_MIN = { width: 200, height: 200 };
export const DEFAULT_MIN = { width: 1024, height: 600 };
export const DEFAULT_SIZE = { width: 1280, height: 800 };


/** Leaves fullscreen and maximised states first: a maximised window ignores
 *  a new size. */
export async function applyWindowSize(size: { width: number; height: number }, minimum: { width: number; height: number }) {
  await consoleWindowApi.setFullscreen(false);
  await consoleWindowApi.unmaximize();
  await consoleWindowApi.setMinSize(minimum);
  await consoleWindowApi.setSize(size);
  await consoleWindowApi.center();
}
