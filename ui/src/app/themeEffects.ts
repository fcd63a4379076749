// Applies the palette, the colour-blind class, the adaptive properties and
// the wallpaper to the document.
import { useEffect, useRef } from 'react';
import { fetchImageDataUrl, profilesApi } from '../social/api';
import { adaptiveSlots, colourBlindRemap, dominantColours, paletteOwnProperties, palettesFromColours, presetPalette, themeProperties } from '../shell/palette';
import { cssUrl } from '../shell/cssUrl';
import { useAuthStore } from '../shell/stores/auth';
import { minimalProfile, profileFromRow, useProfilesStore } from '../social';
import { useSettingsStore } from '../shell/stores/settings';
import { PALETTE_THEMES, SLOTS, useThemeStore, type Palette, type Slots } from '../shell/stores/theme';

export const DEFAULT_WALLPAPER = '/qu3nzo.webp';

export async function extractColours(imageUrl: string) {
  const src = await fetchImageDataUrl(imageUrl);
  const img = new Image();
  img.decoding = 'async';
  await new Promise<void>((resolve, reject) => {
    img.onload = () => resolve();
    img.onerror = () => reject(new Error("Impossible de charger l'image"));
    img.src = src;
  });
  const w = Math.min(64, img.naturalWidth || 1);
  const h = Math.min(64, Math.max(1, Math.round((w / (img.naturalWidth || 1)) * img.naturalHeight)));
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error("Impossible de charger l'image");
  ctx.drawImage(img, 0, 0, w, h);
  return dominantColours(ctx.getImageData(0, 0, w, h).data);
}

/** Palettes proposed for a picture; the fallback (or the default pair) when
 *  it has fewer than two usable colours. */
export async function buildPalettes(imageUrl: string, fallback: Palette | null): Promise<Palette[]> {
  return palettesFromColours(await extractColours(imageUrl), fallback);
}

const PRESET_NAMES = new Set(PALETTE_THEMES.map((theme) => presetPalette(theme).name));
const isPresetPalette = (p: Palette) => PRESET_NAMES.has(p.name);


/** Puts the signed-in user's profile in the profiles store: a minimal one at
 *  once, then the back end's; a failed read keeps the minimal one. */
export function useOwnProfile() {
  const token = useAuthStore((s) => s.token);
  const user = useAuthStore((s) => s.user);
  const userId = user?.id ?? null;
  useEffect(() => {
    if (!token || !userId) return;
    const profiles = useProfilesStore.getState();
    if (!profiles.profilesById[userId]) profiles.actions.setProfile({ ...minimalProfile(userId, user?.displayName ?? ''), nickname: user?.nickname || user?.displayName || '' });
    let live = true;
    profilesApi.get(null).then(
      (row) => {
        if (live) useProfilesStore.getState().actions.setProfile(profileFromRow(row));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
    // The names only seed the minimal profile; a new token or user reloads.
  }, [token, userId]);
  return useProfilesStore((s) => (userId ? s.profilesById[userId] ?? null : null));
}

/** The signed-in layout's theme: wallpaper source from the own profile's
 *  banner (or the given address), palettes, properties, slots, wallpaper. */
export function useThemeEffects(bannerUrl?: string | null) {
  const t = useThemeStore();
  const colourBlind = useSettingsStore((s) => s.theme === 'daltonien');
  const written = useRef<string[]>([]);
  const own = useOwnProfile();
  const source = bannerUrl || own?.bannerUrl || DEFAULT_WALLPAPER;

  useEffect(() => {
    const { actions, lastAnalyzedUrl, paletteTheme } = useThemeStore.getState();
    if (source === lastAnalyzedUrl) return;
    actions.setIsExtracting(true);
    actions.setLastAnalyzedUrl(source);
    const preset = presetPalette(paletteTheme);
    // A newer source may have started meanwhile: its answer is the one kept.
    const current = () => useThemeStore.getState().lastAnalyzedUrl === source;
    const run = async (url: string) => {
      const colours = await extractColours(url);
      return { palettes: palettesFromColours(colours, preset), slots: adaptiveSlots(colours[0] ? toHexRgb(colours[0]) : '#00ff9d', paletteTheme) };
    };
    run(source)
      .catch(() => (/^https?:/.test(source) ? run(DEFAULT_WALLPAPER) : Promise.reject()))
      .then(
        (r) => {
          if (!current()) return;
          actions.setExtractedPalettes(r.palettes);
          actions.setAdaptiveSlots(r.slots);
        },
        () => {
          if (current()) actions.setExtractedPalettes([preset]);
        },
      )
      .finally(() => {
        if (current()) actions.setIsExtracting(false);
      });
  }, [source]);

  useEffect(() => {
    const root = document.documentElement;
    // A wallpaper without two usable colours leaves the preset palette as the
    // only choice: it follows the chosen theme rather than the one of the
    // moment the wallpaper was analysed.
    const presetOnly = t.extractedPalettes.length === 0 || (t.extractedPalettes.length === 1 && isPresetPalette(t.extractedPalettes[0]));
    const list = presetOnly ? [presetPalette(t.paletteTheme)] : t.extractedPalettes;
    const p = list[t.paletteIndex] ?? list[0];
    const remapped = (base: Slots) => Object.fromEntries(SLOTS.map((k) => [k, colourBlindRemap(base[k])])) as Slots;
    let props: Record<string, string>;
    let slots: Slots;
    if (t.paletteTheme !== 'cyber') {
      // "cyber", the default, follows the wallpaper. Any other palette the
      // user chose shows its own colours, which the style sheet gives it
      // (and the colour-blind class over it): the wallpaper's accent,
      // background, surfaces and borders written here would cover them.
      const own = presetPalette(t.paletteTheme);
      const base = adaptiveSlots(own.primary, t.paletteTheme);
      slots = colourBlind ? remapped(base) : base;
      props = colourBlind ? paletteOwnProperties(colourBlindRemap(own.primary), colourBlindRemap(own.secondary)) : paletteOwnProperties(own.primary, own.secondary);
    } else if (colourBlind) {
      slots = remapped(adaptiveSlots(p.primary, t.paletteTheme));
      props = themeProperties(colourBlindRemap(p.primary), colourBlindRemap(p.secondary), t.paletteTheme);
      for (const k of SLOTS) props[`--color-${k}`] = slots[k];
    } else {
      slots = adaptiveSlots(p.primary, t.paletteTheme);
      props = themeProperties(p.primary, p.secondary, t.paletteTheme);
    }
    for (const k of written.current) root.style.removeProperty(k);
    for (const [k, v] of Object.entries(props)) root.style.setProperty(k, v);
    written.current = Object.keys(props);
    useThemeStore.getState().actions.setAdaptiveSlots(slots);
  }, [t.extractedPalettes, t.paletteIndex, t.paletteTheme, colourBlind]);

  useEffect(() => {
    const root = document.documentElement;
    for (const k of SLOTS) {
      const v = t.slotLocks[k] && t.slotOverrides[k] ? t.slotOverrides[k]! : t.adaptiveSlots?.[k];
      if (v) root.style.setProperty(`--qzn-${k}`, v);
    }
  }, [t.adaptiveSlots, t.slotOverrides, t.slotLocks]);

  useEffect(() => {
    const root = document.documentElement;
    const group = t.activeGroupTheme;
    if (group?.enabled && !colourBlind) {
      if (group.wallpaper && t.activeGroupWallpaperUrl) {
        root.style.setProperty('--wallpaper-url', cssUrl(t.activeGroupWallpaperUrl));
        document.body.classList.add('qzn-wallpaper-on');
      } else document.body.classList.remove('qzn-wallpaper-on');
    } else {
      root.style.setProperty('--wallpaper-url', cssUrl(source));
      document.body.classList.toggle('qzn-wallpaper-on', t.wallpaperVisible);
    }
    return () => {
      root.style.removeProperty('--wallpaper-url');
      document.body.classList.remove('qzn-wallpaper-on');
    };
  }, [t.activeGroupTheme, t.activeGroupWallpaperUrl, t.wallpaperVisible, colourBlind, source]);

  // Leaving the signed-in layout removes what it wrote.
  useEffect(
    () => () => {
      for (const k of written.current) document.documentElement.style.removeProperty(k);
      written.current = [];
    },
    [],
  );
}

function toHexRgb(c: [number, number, number]) {
  return '#' + c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
}
