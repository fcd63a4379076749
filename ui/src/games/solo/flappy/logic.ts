// Flappy: the bird falls, a flap lifts it; +1 per pipe passed.
import type { Rng } from '../shared/types';

export const FL_W = 360;
export const FL_H = 480;
export const BIRD_X = 80;
export const BIRD_R = 12;
export const GRAVITY = 0.45;
export const FLAP_VY = -7.5;
export const PIPE_W = 56;
export const PIPE_GAP = 165;
export const GAP_TOP_MIN = 80;
export const GAP_TOP_MAX = 80 + (FL_H - 160 - PIPE_GAP);
export const PIPE_EVERY = 200;
export const PIPE_SPEED = 2.4;

export interface Pipe {
  /** Left edge. */
  x: number;
  /** Top of the gap. */
  gapTop: number;
  passed: boolean;
}
export interface FlappyState {
  y: number;
  vy: number;
  pipes: Pipe[];
  /** Steps since the run started. */
  steps: number;
  score: number;
  /** Waits for the first flap. */
  started: boolean;
  over: boolean;
}

export const newFlappy = (): FlappyState => ({ y: FL_H / 2, vy: 0, pipes: [], steps: 0, score: 0, started: false, over: false });

export function flap(s: FlappyState): FlappyState {
  if (s.over) return s;
  return { ...s, vy: FLAP_VY, started: true };
}

/** True when the bird's circle touches the pipe's upper or lower part. */
export function hitsPipe(y: number, p: Pipe): boolean {
  const nearestX = Math.max(p.x, Math.min(BIRD_X, p.x + PIPE_W));
  const dx = BIRD_X - nearestX;
  if (Math.abs(dx) > BIRD_R) return false;
  const touches = (top: number, bottom: number) => {
    const nearestY = Math.max(top, Math.min(y, bottom));
    return dx * dx + (y - nearestY) ** 2 < BIRD_R * BIRD_R;
  };
  return touches(-Infinity, p.gapTop) || touches(p.gapTop + PIPE_GAP, Infinity);
}

export function stepFlappy(s: FlappyState, rng: Rng): FlappyState {
  if (s.over || !s.started) return s;
  const vy = s.vy + GRAVITY;
  const y = s.y + vy;
  let pipes = s.pipes.map((p) => ({ ...p, x: p.x - PIPE_SPEED })).filter((p) => p.x + PIPE_W > 0);
  if (s.steps % PIPE_EVERY === 0) pipes.push({ x: FL_W, gapTop: GAP_TOP_MIN + rng() * (GAP_TOP_MAX - GAP_TOP_MIN), passed: false });
  let score = s.score;
  pipes = pipes.map((p) => {
    if (p.passed || p.x + PIPE_W >= BIRD_X) return p;
    score++;
    return { ...p, passed: true };
  });
  const over = y - BIRD_R <= 0 || y + BIRD_R >= FL_H || pipes.some((p) => hitsPipe(y, p));
  return { y, vy, pipes, steps: s.steps + 1, score, started: true, over };
}
