import { describe, expect, it } from 'vitest';
import { adaptiveSlots, colourBlindRemap, contrast, DEEP_BASE, dominantColours, hslToRgb, hueName, parseHex, palettesFromColours, presetPalette, rgbToHsl, themeProperties, type RGB } from './palette';

function image(colours: RGB[], pixelsEach = 300): number[] {
  const out: number[] = [];
  for (const c of colours) for (let i = 0; i < pixelsEach; i++) out.push(c[0], c[1], c[2], 255);
  return out;
}

describe('colour maths', () => {
  it('computes WCAG contrast', () => {
    expect(contrast([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(contrast([0, 0, 0], [0, 0, 0])).toBe(1);
  });

  it('round-trips HSL', () => {
    for (const hex of ['#00ff9d', '#57b6ff', '#ff3366', '#808080']) {
      const rgb = parseHex(hex)!;
      const back = hslToRgb(rgbToHsl(rgb)).map(Math.round);
      expect(back).toEqual(rgb);
    }
  });

  it.each([[0, 'Rouge'], [30 / 360, 'Orange'], [120 / 360, 'Vert'], [200 / 360, 'Bleu'], [330 / 360, 'Rose'], [345 / 360, 'Rouge']])('names hue %f %s', (h, name) => {
    expect(hueName(h)).toBe(name);
  });
});

describe('palettes from a picture', () => {
  it('gives the preset only for a grey picture', () => {
    const grey = dominantColours(image([[128, 128, 128]]));
    expect(grey).toEqual([]);
    expect(palettesFromColours(grey, presetPalette('sunset'))).toEqual([presetPalette('sunset')]);
  });

  it('gives four palettes for two distinct hues', () => {
    const colours = dominantColours(image([[220, 40, 40], [40, 80, 220]]));
    expect(colours).toHaveLength(2);
    const palettes = palettesFromColours(colours, null);
    expect(palettes).toHaveLength(4);
    expect(palettes[0].name).toMatch(/^Palette 1 — /);
    expect(palettes[0].primary).toBe(palettes[1].primary);
    expect(palettes[2].primary).toBe(palettes[0].secondary);
    expect(palettes[3].primary).toBe(palettes[0].primary);
  });
});

describe('theme properties and slots', () => {
  it('derives a readable accent on the derived background', () => {
    const props = themeProperties('#00ff9d', '#57b6ff', 'cyber');
    const bg = parseHex(props['--color-bg'])!;
    expect(contrast(parseHex(props['--color-accent'])!, bg)).toBeGreaterThanOrEqual(4.6);
    expect(props['--theme-primary-rgb']).toMatch(/^\d+, \d+, \d+$/);
  });

  it('falls back to the default base for invalid colours', () => {
    expect(() => themeProperties('nope', '#zzz', 'cyber')).not.toThrow();
  });

  it('gives fixed greys in mono whatever the wallpaper', () => {
    expect(adaptiveSlots('#ff0000', 'mono')).toEqual({ acid: '#ffffff', ice: '#c9c9c9', hot: '#999999', gold: '#cccccc', violet: '#dddddd' });
  });

  it('keeps every adaptive slot readable on the deep base', () => {
    for (const slot of Object.values(adaptiveSlots('#1a237e', 'cyber'))) expect(contrast(parseHex(slot)!, DEEP_BASE)).toBeGreaterThanOrEqual(4.5);
  });

  it('turns a red into an orange of hue 28° in colour-blind mode', () => {
    const [h] = rgbToHsl(parseHex(colourBlindRemap('#ff0000'))!);
    expect(Math.round(h * 360)).toBe(28);
  });
});
