import { describe, expect, it } from 'vitest';
import { blurRadius, coverRect, imageSource } from './background';

describe('background remover drawing rules', () => {
  it.each([
    [0, 1],
    [35, 20],
    [7.6, 8],
    [Number.NaN, 8],
    [Number.POSITIVE_INFINITY, 8],
    ['12', 8],
    [undefined, 8],
    [-3, 1],
  ])('blur %s gives %s pixels', (value, px) => {
    expect(blurRadius(value)).toBe(px);
  });

  it.each([
    ['a wider picture is cropped at its sides', 640, 480, 1920, 1080, { x: -106.67, y: 0, w: 853.33, h: 480 }],
    ['a taller picture is cropped top and bottom', 640, 480, 480, 960, { x: 0, y: -400, w: 640, h: 1280 }],
    ['the same shape fills exactly', 640, 480, 320, 240, { x: 0, y: 0, w: 640, h: 480 }],
    ['a picture without size fills the frame', 640, 480, 0, 0, { x: 0, y: 0, w: 640, h: 480 }],
  ])('%s', (_n, w, h, iw, ih, want) => {
    const r = coverRect(w, h, iw, ih);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(r[k]).toBeCloseTo(want[k], 1);
  });

  it.each([
    ['an https address', 'https://cdn.test/bg.png', { src: 'https://cdn.test/bg.png', crossOrigin: 'anonymous' }],
    ['an http address', 'HTTP://cdn.test/bg.png', { src: 'HTTP://cdn.test/bg.png', crossOrigin: 'anonymous' }],
    ['a local path', '/home/me/fond.jpg', { src: 'local:/home/me/fond.jpg', crossOrigin: null }],
    ['nothing', '  ', null],
  ])('%s', (_n, path, want) => {
    expect(imageSource(path, (p) => `local:${p}`)).toEqual(want);
  });
});
