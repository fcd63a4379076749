import { describe, expect, it } from 'vitest';
import { alertCardLayout, alertOpacity, canvasSize, dragBox, pixelRect, placeInside, splitShortcodes, textLineYs } from './geometry';

describe('placement inside a box', () => {
  const r = { x: 100, y: 50, w: 400, h: 300 };
  it.each([
    ['cover crops a wide picture at the sides', 'cover', 1600, 900, { x: 33.333, y: 50, w: 533.333, h: 300 }],
    ['fit letterboxes a wide picture', 'fit', 1600, 900, { x: 100, y: 87.5, w: 400, h: 225 }],
    ['cover crops a tall picture top and bottom', 'cover', 300, 600, { x: 100, y: -200, w: 400, h: 800 }],
    ['fit pillarboxes a tall picture', 'fit', 300, 600, { x: 225, y: 50, w: 150, h: 300 }],
  ] as const)('%s', (_case, mode, w, h, expected) => {
    const at = placeInside(r, w, h, mode)!;
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(at[k]).toBeCloseTo(expected[k], 2);
  });

  it('draws nothing while the size is unknown', () => {
    expect(placeInside(r, 0, 720, 'cover')).toBeNull();
    expect(placeInside(r, 1280, Number.NaN, 'fit')).toBeNull();
  });

  it('maps boxes to canvas pixels', () => {
    const r = pixelRect({ x: 0.72, y: 0.68, w: 0.25, h: 0.3 }, 1280, 720);
    expect([r.x, r.y, r.w, r.h].map((v) => Math.round(v * 10) / 10)).toEqual([921.6, 489.6, 320, 216]);
  });
});

describe('text lines', () => {
  it.each([
    ['one line sits on the middle', 1, [100]],
    ['three lines are centred as a block', 3, [61.6, 100, 138.4]],
  ])('%s', (_case, lines, ys) => {
    const out = textLineYs({ x: 0, y: 50, w: 300, h: 100 }, 32, lines);
    out.forEach((y, i) => expect(y).toBeCloseTo(ys[i]!, 5));
  });

  const emoticons = [
    { shortcode: ':gg:', kind: 'emoji' as const, value: '🎮' },
    { shortcode: ':pog:', kind: 'image' as const, value: 'https://cdn.test/pog.png' },
  ];
  it.each([
    ['known codes become pieces', 'GG :gg: wp :pog:!', [{ kind: 'text', text: 'GG ' }, { kind: 'emoji', text: '🎮' }, { kind: 'text', text: ' wp ' }, { kind: 'image', src: 'https://cdn.test/pog.png' }, { kind: 'text', text: '!' }]],
    ['an unknown code stays as text', 'salut :nope: :gg:', [{ kind: 'text', text: 'salut :nope: ' }, { kind: 'emoji', text: '🎮' }]],
    ['plain text is one piece', 'Be right back', [{ kind: 'text', text: 'Be right back' }]],
  ])('%s', (_case, line, pieces) => expect(splitShortcodes(line, emoticons)).toEqual(pieces));
});

describe('alert fade', () => {
  it.each([
    ['before its time stamp', 999, null],
    ['at its start', 1000, 0],
    ['half-way through the fade-in', 1150, 0.5],
    ['fully shown', 3000, 1],
    ['half-way through the fade-out', 5850, 0.5],
    ['at its end', 6000, 0],
    ['after its time to live', 6001, null],
  ])('%s', (_case, now, opacity) => {
    const o = alertOpacity(now, 1000, 5000);
    if (opacity === null) expect(o).toBeNull();
    else expect(o).toBeCloseTo(opacity, 5);
  });

  it('lays the card out at 5 % from the top, 640 pixels at most', () => {
    const l = alertCardLayout(1920, 1080);
    expect(l.card).toEqual({ x: 640, y: 54, w: 640, h: 92 });
    expect(l.disc).toEqual({ cx: 640 + 18 + 28, cy: 54 + 46, d: 56 });
    expect(l.textX).toBe(640 + 92);
    expect(l.textMaxW).toBe(640 - 92 - 18);
    expect([l.labelY, l.titleY, l.subtitleY]).toEqual([84, 108, 130]);
    expect(alertCardLayout(800, 450).card.w).toBe(480);
  });
});

describe('dragging', () => {
  const box = { x: 0.1, y: 0.85, w: 0.8, h: 0.1 };
  it.each([
    ['moves by the delta over the stage size', 64, -36, { x: 0.2, y: 0.75 }],
    ['stops at the right edge (x never above 1 − w)', 5000, 0, { x: 0.2, y: 0.85 }],
    ['stops at the bottom edge', 0, 5000, { x: 0.1, y: 0.9 }],
    ['stops at the left and top edges', -5000, -5000, { x: 0, y: 0 }],
  ])('%s', (_case, dx, dy, at) => {
    const out = dragBox(box, dx, dy, 640, 360);
    expect(out.x).toBeCloseTo(at.x, 5);
    expect(out.y).toBeCloseTo(at.y, 5);
    expect([out.w, out.h]).toEqual([0.8, 0.1]);
  });

  it.each([
    [1280.4, 719.6, [1280, 720]],
    [0, -5, [2, 2]],
  ])('canvas size %s × %s is %j', (w, h, out) => expect(canvasSize(w, h)).toEqual(out));
});
