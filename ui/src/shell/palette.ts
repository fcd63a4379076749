// Colour maths of the adaptive theme: contrast, HSL, palettes from a
// picture, the derived custom properties and the five accent slots.
import type { Palette, PaletteTheme, Slots } from './stores/theme';

export type RGB = [number, number, number];
export type HSL = [number, number, number];

export const DEEP_BASE: RGB = [2, 4, 10];
export const DEFAULT_BASE: RGB = [8, 14, 28];
export const DARK_TEXT: RGB = [5, 8, 10];
export const LIGHT_TEXT: RGB = [248, 251, 255];
const WHITE: RGB = [255, 255, 255];
const BLACK: RGB = [0, 0, 0];

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function parseHex(hex: string): RGB | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  let h = m[1];
  if (h.length === 3) h = h.split('').map((c) => c + c).join('');
  return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
}

export const toHex = (c: RGB) => '#' + c.map((v) => Math.round(clamp(v, 0, 255)).toString(16).padStart(2, '0')).join('');
export const rgbText = (c: RGB) => c.map((v) => Math.round(v)).join(', ');
export const rgba = (c: RGB, a: number) => `rgba(${rgbText(c)}, ${a})`;

export function luminance([r, g, b]: RGB): number {
  const ch = (c: number) => {
    const x = c / 255;
    return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(b);
}

export function contrast(a: RGB, b: RGB): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

export function mix(a: RGB, b: RGB, t: number): RGB {
  const k = clamp(t, 0, 1);
  return [a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k];
}

export function rgbToHsl([r, g, b]: RGB): HSL {
  const R = r / 255, G = g / 255, B = b / 255;
  const max = Math.max(R, G, B), min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === R) h = (G - B) / d + (G < B ? 6 : 0);
  else if (max === G) h = (B - R) / d + 2;
  else h = (R - G) / d + 4;
  return [h / 6, s, l];
}

export function hslToRgb([h, s, l]: HSL): RGB {
  if (s === 0) return [l * 255, l * 255, l * 255];
  const hue = (p: number, q: number, t: number) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hue(p, q, h + 1 / 3) * 255, hue(p, q, h) * 255, hue(p, q, h - 1 / 3) * 255];
}

const mod1 = (x: number) => ((x % 1) + 1) % 1;

export const isReadableOnDark = (hex: string) => {
  const c = parseHex(hex);
  return !!c && contrast(c, DEEP_BASE) >= 4.5;
};

export const PRESETS: Record<PaletteTheme, { primary: string; secondary: string; tint: [number, number, number] }> = {
  cyber: { primary: '#00ff9d', secondary: '#57b6ff', tint: [0.42, 0.95, 0.3] },
  sunset: { primary: '#ffd166', secondary: '#ff8a65', tint: [0.12, 0.85, 0.35] },
  aqua: { primary: '#3dffdc', secondary: '#57b6ff', tint: [0.47, 0.85, 0.32] },
  mono: { primary: '#ffffff', secondary: '#c9c9c9', tint: [0, 0, 0.85] },
  emerald: { primary: '#10b981', secondary: '#5eead4', tint: [0.42, 0.7, 0.4] },
  lavender: { primary: '#a78bfa', secondary: '#c4b5fd', tint: [0.74, 0.65, 0.38] },
  neon: { primary: '#ff2ec2', secondary: '#00f0ff', tint: [0.91, 0.95, 0.28] },
  midnight: { primary: '#3b6fff', secondary: '#93c5fd', tint: [0.62, 0.8, 0.42] },
};

export function presetPalette(theme: PaletteTheme): Palette {
  const p = PRESETS[theme] ?? PRESETS.cyber;
  return { name: `Palette ${theme}`, description: `${p.primary}+${p.secondary}`, primary: p.primary, secondary: p.secondary };
}

export const SPECTRAL: Palette = { name: 'Spectral', description: 'Vert néon · Bleu glace', primary: '#00ff9d', secondary: '#57b6ff' };

export function hueName(h: number): string {
  const deg = mod1(h) * 360;
  if (deg < 20 || deg >= 340) return 'Rouge';
  if (deg < 45) return 'Orange';
  if (deg < 70) return 'Or';
  if (deg < 150) return 'Vert';
  if (deg < 185) return 'Cyan';
  if (deg < 255) return 'Bleu';
  if (deg < 290) return 'Violet';
  if (deg < 320) return 'Magenta';
  return 'Rose';
}

/** Dominant colours of raw RGBA pixels (already scaled to at most 64×64). */
export function dominantColours(pixels: Uint8ClampedArray | number[]): RGB[] {
  const buckets = new Map<string, { score: number; colour: RGB; hue: number }>();
  for (let i = 0; i + 3 < pixels.length; i += 12) {
    const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
    if (a < 180) continue;
    const [h, s, l] = rgbToHsl([r, g, b]);
    if (l < 0.06 || l > 0.96 || s < 0.04) continue;
    const key = `${Math.floor(h * 32)}:${Math.floor(s * 4)}:${Math.floor(l * 4)}`;
    const score = s * (1 - Math.abs(l - 0.52)) + 0.1;
    const bucket = buckets.get(key);
    if (bucket) {
      bucket.score += score;
      continue;
    }
    const rounded: RGB = [Math.round(r / 8) * 8, Math.round(g / 8) * 8, Math.round(b / 8) * 8].map((v) => Math.min(255, v)) as RGB;
    const [rh, rs, rl] = rgbToHsl(rounded);
    const colour = hslToRgb([rh, clamp(rs * 1.05, 0.2, 0.94), clamp(rl, 0.46, 0.72)]);
    buckets.set(key, { score, colour, hue: rh });
  }
  const kept: { colour: RGB; hue: number }[] = [];
  for (const b of [...buckets.values()].sort((x, y) => y.score - x.score)) {
    const far = kept.every((k) => {
      const d = Math.abs(k.hue - b.hue);
      return Math.min(d, 1 - d) > 0.08;
    });
    if (far) kept.push(b);
    if (kept.length === 5) break;
  }
  return kept.map((k) => k.colour);
}

export function palettesFromColours(colours: RGB[], fallback: Palette | null): Palette[] {
  if (colours.length < 2) return [fallback ?? SPECTRAL];
  const [c1, c2, c3, c4, c5] = colours;
  const h1 = rgbToHsl(c1);
  const complement = hslToRgb([mod1(h1[0] + 0.5), clamp(h1[1] * 1.1, 0.6, 0.95), clamp(h1[2], 0.52, 0.66)]);
  const neighbour = hslToRgb([mod1(h1[0] + 0.15), clamp(h1[1] * 1.05, 0.6, 0.92), clamp(h1[2] + 0.05, 0.52, 0.68)]);
  const pairs: [RGB, RGB][] = [[c1, c2]];
  if (c3) pairs.push([c1, c3], [c2, c3]);
  pairs.push([c1, complement]);
  pairs.push(c3 && c4 ? [c3, c4] : [c2, complement]);
  pairs.push(c4 && c5 ? [c4, c5] : [c1, neighbour]);
  return pairs.map(([a, b], i) => {
    const name = `${hueName(rgbToHsl(a)[0])} · ${hueName(rgbToHsl(b)[0])}`;
    return { name: `Palette ${i + 1} — ${name}`, description: `${toHex(a)}+${toHex(b)}`, primary: toHex(a), secondary: toHex(b) };
  });
}

function tintMono(c: RGB): RGB {
  const [th, ts, blend] = PRESETS.mono.tint;
  const [h, s, l] = rgbToHsl(c);
  let dh = th - h;
  dh = dh - Math.round(dh);
  return hslToRgb([mod1(h + blend * dh), s + (ts - s) * blend, l]);
}

function readableOn(c: RGB, bg: RGB): RGB {
  const [h, s0, l0] = rgbToHsl(c);
  const s = clamp(s0 * 1.18, 0.58, 0.96);
  for (let l = clamp(l0, 0.58, 0.72); l <= 0.86 + 1e-9; l += 0.035) {
    const cand = hslToRgb([h, s, l]);
    if (contrast(cand, bg) >= 4.6) return cand;
  }
  return mix(hslToRgb([h, s, 0.76]), WHITE, 0.18);
}

export function themeProperties(primaryHex: string, secondaryHex: string, theme: PaletteTheme): Record<string, string> {
  let p = parseHex(primaryHex) ?? DEFAULT_BASE;
  let s = parseHex(secondaryHex) ?? DEFAULT_BASE;
  if (theme === 'mono') {
    p = tintMono(p);
    s = tintMono(s);
  }
  const bg = mix(mix(p, s, 0.35), DEEP_BASE, 0.9);
  const panel = mix(DEFAULT_BASE, mix(p, s, 0.5), 0.12);
  const accent = readableOn(p, bg);
  const ice = readableOn(s, bg);
  const ah = rgbToHsl(accent);
  const hot = hslToRgb([mod1(ah[0] + 0.9), clamp(ah[1] * 1.08, 0.58, 0.94), 0.58]);
  const gold = hslToRgb([mod1(ah[0] + 0.16), clamp(ah[1] * 0.92, 0.5, 0.86), 0.58]);
  const onAccent = contrast(DARK_TEXT, accent) >= contrast(LIGHT_TEXT, accent) ? DARK_TEXT : LIGHT_TEXT;
  const shadow = mix(p, BLACK, 0.84);
  return {
    '--color-accent': toHex(accent),
    '--color-accent-hover': toHex(mix(accent, WHITE, 0.1)),
    '--color-bg': toHex(bg),
    '--color-surface': toHex(mix(bg, mix(p, s, 0.5), 0.08)),
    '--color-surface-2': toHex(mix(bg, mix(p, s, 0.5), 0.14)),
    '--color-border': rgba(accent, 0.16),
    '--color-border-strong': rgba(accent, 0.32),
    '--qzn-on-accent': toHex(onAccent),
    '--qzn-shadow-accent': `0 0 40px ${rgba(p, 0.35)}`,
    '--qzn-glow': `0 0 60px ${rgba(accent, 0.18)}`,
    '--qzn-hot': toHex(hot),
    '--qzn-gold': toHex(gold),
    '--qzn-ice': toHex(ice),
    '--qzn-panel-bg': rgba(panel, 0.88),
    '--qzn-shadow-color': rgba(shadow, 0.72),
    '--theme-primary-rgb': rgbText(accent),
    '--theme-secondary-rgb': rgbText(ice),
  };
}

/** What a chosen palette adds to the colours its style sheet gives (accent,
 *  background, surfaces, borders: `[data-theme=…]`): the text colour on its
 *  accent and the wallpaper tint of its two main colours. */
export function paletteOwnProperties(primaryHex: string, secondaryHex: string): Record<string, string> {
  const p = parseHex(primaryHex) ?? DEFAULT_BASE;
  const s = parseHex(secondaryHex) ?? DEFAULT_BASE;
  const onAccent = contrast(DARK_TEXT, p) >= contrast(LIGHT_TEXT, p) ? DARK_TEXT : LIGHT_TEXT;
  return { '--qzn-on-accent': toHex(onAccent), '--theme-primary-rgb': rgbText(p), '--theme-secondary-rgb': rgbText(s) };
}

function readableSlot(c: RGB): RGB {
  if (contrast(c, DEEP_BASE) >= 4.5) return c;
  const [h, s, l] = rgbToHsl(c);
  for (let x = l + 0.03; x <= 0.92 + 1e-9; x += 0.03) {
    const cand = hslToRgb([h, s, x]);
    if (contrast(cand, DEEP_BASE) >= 4.5) return cand;
  }
  return hslToRgb([h, s, 0.86]);
}

export function adaptiveSlots(primaryHex: string | null, theme: PaletteTheme): Slots {
  if (theme === 'mono') return { acid: '#ffffff', ice: '#c9c9c9', hot: '#999999', gold: '#cccccc', violet: '#dddddd' };
  const base = rgbToHsl(parseHex(primaryHex ?? '') ?? (parseHex('#00ff9d') as RGB));
  const n: HSL = [base[0], Math.max(0.85, base[1]), clamp(base[2], 0.5, 0.62)];
  const rotate = (c: HSL, dh: number, k: number): HSL => [mod1(c[0] + dh), clamp(c[1] * k, 0, 1), c[2]];
  const slot = (c: HSL) => toHex(readableSlot(hslToRgb(c)));
  return {
    acid: slot(n),
    ice: slot([mod1(base[0] + 0.5), clamp(base[1] * 0.8, 0.55, 0.85), 0.68]),
    hot: slot(rotate(n, 0.9, 1.05)),
    gold: slot(rotate(n, 0.16, 0.96)),
    violet: slot(rotate(n, 0.65, 1)),
  };
}

/** Colour-blind remap: hues move towards a safe set. */
export function colourBlindRemap(hex: string): string {
  const c = parseHex(hex);
  if (!c) return hex;
  const [h, s, l] = rgbToHsl(c);
  const deg = h * 360;
  let target: number, weight: number;
  if (deg < 40 || deg >= 330) [target, weight] = [28, 0.55];
  else if (deg < 75) [target, weight] = [48, 0.7];
  else if (deg < 170) [target, weight] = [208, 0.6];
  else if (deg < 255) [target, weight] = [232, 0.44];
  else [target, weight] = [40, 0.78];
  return toHex(readableSlot(hslToRgb([target / 360, clamp(s * 1.1, 0.4, 0.95), clamp(weight * 0.65 + l * 0.35, 0.3, 0.82)])));
}

export function groupThemeProperties(primary: string, secondary: string, slots: Slots, theme: PaletteTheme): Record<string, string> {
  const out = themeProperties(primary, secondary, theme);
  for (const [k, v] of Object.entries(slots)) {
    out[`--color-${k}`] = v;
    out[`--qzn-${k}`] = v;
  }
  return out;
}
