// The drawing chain's reading of its state: which view the player is in,
// when the assignment changed, the round and progress shown, and the canvas
// arithmetic of the drawing board.
import type { GarticAssignment, GarticState } from '../../api';

export const CANVAS_W = 360;
export const CANVAS_H = 260;
export const BACKGROUND = '#0b1b3f';
/** White (the default), lime, rose, blue, amber, violet. */
export const COLOURS = ['#ffffff', '#84cc16', '#f472b6', '#3b82f6', '#f59e0b', '#8b5cf6'] as const;
export const MAX_TEXT = 280;
export const DOT_RADIUS = 2;
export const STROKE_RADIUS = 4;

export type GarticView = 'waiting' | 'seed' | 'guess' | 'draw' | 'done';

export function garticView(s: GarticState): GarticView {
  if (s.room.status === 'done') return 'done';
  const a = s.assignment;
  if (!a || a.submitted) return 'waiting';
  if (a.kind === 'image') return 'draw';
  return a.prevContent === null ? 'seed' : 'guess';
}

/** What identifies an assignment: its album and step (null without one). */
export const assignmentKey = (a: GarticAssignment | null | undefined): string | null => (a ? `${a.album}:${a.step}` : null);

/** The round shown, counted from 1 and never past the last. */
export const shownRound = (s: GarticState) => ({ round: s.totalRounds > 0 ? Math.min(s.round + 1, s.totalRounds) : s.round + 1, total: s.totalRounds });

/** The share of the players who handed in, from 0 to 1 (0 without players). */
export const progressOf = (submitted: number, total: number) => (total > 0 ? Math.min(1, Math.max(0, submitted / total)) : 0);

/** The text as typed, cut to the longest sentence allowed (in characters). */
export function cutText(value: string): string {
  const chars = Array.from(value);
  return chars.length > MAX_TEXT ? chars.slice(0, MAX_TEXT).join('') : value;
}
export const textLength = (value: string) => Array.from(value).length;

/** A pointer position on screen, mapped to the canvas's own pixels. */
export function toCanvasPoint(clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }): { x: number; y: number } {
  const sx = box.width > 0 ? CANVAS_W / box.width : 1;
  const sy = box.height > 0 ? CANVAS_H / box.height : 1;
  return { x: (clientX - box.left) * sx, y: (clientY - box.top) * sy };
}
