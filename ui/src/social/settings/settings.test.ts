import { describe, expect, it } from 'vitest';
import { CROP_RATIO, fitImage, initialFrame, normaliseFrame, resizeFrame, toSource } from './crop';
import { applyColour, charsOf, styleText, toggleFlag } from './styleRuns';

describe('name style runs', () => {
  it('merges neighbours with the same style and resets to plain', () => {
    let chars = charsOf('Bob', null);
    chars = applyColour(chars, new Set([0, 1]), '#ff3b3b');
    expect(styleText(chars)).toBe('{"v":1,"runs":[{"t":"Bo","c":"#ff3b3b"},{"t":"b"}]}');
    chars = toggleFlag(chars, new Set(), 'b');
    expect(styleText(chars)).toBe('{"v":1,"runs":[{"t":"Bo","c":"#ff3b3b","b":true},{"t":"b","b":true}]}');
    // Bold is on for every letter, so toggling all turns it off.
    chars = toggleFlag(chars, new Set(), 'b');
    chars = applyColour(chars, new Set(), null);
    expect(styleText(chars)).toBe('');
  });
  it('a stored style that does not spell the name is ignored', () => {
    expect(charsOf('Bob', '{"v":1,"runs":[{"t":"Bo","c":"#fff"}]}').every((c) => !c.c)).toBe(true);
    expect(charsOf('Bob', '{"v":1,"runs":[{"t":"Bo","c":"#fff"},{"t":"b"}]}')[0].c).toBe('#fff');
  });
});

describe('crop geometry', () => {
  it('centres the largest frame of the ratio within 80 % of the image', () => {
    const fit = fitImage(1440, 960);
    expect(fit.scale).toBe(0.5);
    const f = initialFrame(fit, CROP_RATIO.avatar);
    expect(f).toEqual({ x: 168, y: 48, w: 384, h: 384 });
  });
  it('keeps a moved frame inside the image and its minimum size', () => {
    const fit = fitImage(1440, 960);
    expect(normaliseFrame({ x: -50, y: 900, w: 10, h: 10 }, fit, 1)).toEqual({ x: 0, y: 448, w: 32, h: 32 });
  });
  it('stops a banner growing past the edge with its ratio kept', () => {
    const fit = fitImage(1280, 640);
    const ratio = CROP_RATIO.banner;
    const start = initialFrame(fit, ratio);
    const grown = resizeFrame(start, 'se', 5000, 10, fit, ratio);
    expect(grown.x + grown.w).toBeLessThanOrEqual(fit.shownW + 1e-9);
    expect(grown.w / grown.h).toBeCloseTo(ratio);
    expect(grown.x).toBe(start.x);
  });
  it('converts to whole source pixels within the image', () => {
    const fit = fitImage(1000, 500);
    const src = toSource({ x: 700, y: 340, w: 40, h: 40 }, fit, 1000, 500);
    expect(src).toEqual({ x: 972, y: 472, w: 28, h: 28 });
  });
});
