// The compositor's arithmetic, kept apart from the canvas so it can be
// checked on its own: where a source lands, how a picture fills its box, how
// text lines stack, how an alert card fades, how a dragged box stops.
import type { Box } from './scene';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A box (fractions of the canvas) in canvas pixels. */
export const pixelRect = (box: Box, width: number, height: number): Rect => ({ x: box.x * width, y: box.y * height, w: box.w * width, h: box.h * height });

/** Where a picture of `srcW` × `srcH` goes inside `r`, centred: "cover"
 *  fills the box (cropping over its edges), "fit" stays inside it. Null
 *  while the picture's size is unknown. */
export function placeInside(r: Rect, srcW: number, srcH: number, mode: 'cover' | 'fit'): Rect | null {
  if (!(srcW > 0) || !(srcH > 0)) return null;
  const scale = mode === 'cover' ? Math.max(r.w / srcW, r.h / srcH) : Math.min(r.w / srcW, r.h / srcH);
  const w = srcW * scale;
  const h = srcH * scale;
  return { x: r.x + (r.w - w) / 2, y: r.y + (r.h - h) / 2, w, h };
}

/** The base lines of a text source: its lines, 1.2 × the font size apart,
 *  centred as a block on the box's middle. */
export function textLineYs(r: Rect, fontSize: number, lineCount: number): number[] {
  const lineHeight = 1.2 * fontSize;
  const first = r.y + (r.h - lineHeight * (lineCount - 1)) / 2;
  return Array.from({ length: lineCount }, (_, i) => first + i * lineHeight);
}

export type TextPiece = { kind: 'text'; text: string } | { kind: 'emoji'; text: string } | { kind: 'image'; src: string };

export interface ShortcodeEmoticon {
  shortcode: string;
  kind: 'emoji' | 'image';
  value: string;
}

/** One line cut at the user's emoticon shortcodes; an unknown ":code:"
 *  stays as text. */
export function splitShortcodes(line: string, emoticons: readonly ShortcodeEmoticon[]): TextPiece[] {
  const known = new Map(emoticons.map((e) => [e.shortcode.toLowerCase(), e]));
  const out: TextPiece[] = [];
  let text = '';
  const re = /:[A-Za-z0-9_+-]+:/g;
  let last = 0;
  for (const m of line.matchAll(re)) {
    const e = known.get(m[0].toLowerCase());
    if (!e) continue;
    text += line.slice(last, m.index);
    if (text) out.push({ kind: 'text', text });
    text = '';
    out.push(e.kind === 'image' ? { kind: 'image', src: e.value } : { kind: 'emoji', text: e.value });
    last = m.index! + m[0].length;
  }
  text += line.slice(last);
  if (text) out.push({ kind: 'text', text });
  return out;
}

/** An alert's opacity at `now`: null while it is not shown (before its time
 *  stamp or past its time to live), fading in and out over 300 ms. */
export function alertOpacity(now: number, timestamp: number, ttl: number): number | null {
  const age = now - timestamp;
  if (age < 0 || age > ttl) return null;
  return Math.min(1, Math.max(0, Math.min(age / 300, (ttl - age) / 300)));
}

export interface AlertCardLayout {
  card: Rect;
  disc: { cx: number; cy: number; d: number };
  textX: number;
  textMaxW: number;
  labelY: number;
  titleY: number;
  subtitleY: number;
}

/** The alert card of a canvas this size: centred, at 5 % from the top. */
export function alertCardLayout(width: number, height: number): AlertCardLayout {
  const w = Math.min(0.6 * width, 640);
  const card = { x: (width - w) / 2, y: 0.05 * height, w, h: 92 };
  const d = 56;
  const disc = { cx: card.x + 18 + d / 2, cy: card.y + card.h / 2, d };
  const start = 18 + d + 18;
  return { card, disc, textX: card.x + start, textMaxW: w - start - 18, labelY: card.y + 30, titleY: card.y + 54, subtitleY: card.y + 76 };
}

/** A box moved by a pointer delta (in stage pixels), kept on the stage. */
export function dragBox(box: Box, dxPx: number, dyPx: number, stageW: number, stageH: number): Box {
  const x = box.x + (stageW > 0 ? dxPx / stageW : 0);
  const y = box.y + (stageH > 0 ? dyPx / stageH : 0);
  return { ...box, x: Math.min(Math.max(0, 1 - box.w), Math.max(0, x)), y: Math.min(Math.max(0, 1 - box.h), Math.max(0, y)) };
}

/** A new canvas size: whole pixels, at least 2 each. */
export const canvasSize = (w: number, h: number): [number, number] => [Math.max(2, Math.round(w) || 2), Math.max(2, Math.round(h) || 2)];
