// Pong over the relay: the host computes one step per display frame on a
// 480 × 320 field, the host's paddle on the left and the guest's on the right.
export const PONG_W = 480;
export const PONG_H = 320;
export const PADDLE_W = 8;
export const PADDLE_H = 64;
export const BALL = 8;
export const PADDLE_X = 12;
export const PONG_TARGET = 13;
const SERVE_VX = 2.6;
const SERVE_VY = 1.75;
const SPEEDUP = 0.15;
const MAX_VX = 6;
const SPIN = 0.08;

export interface PongState {
  /** Ball's top-left corner and speed per frame. */
  bx: number;
  by: number;
  vx: number;
  vy: number;
  /** Top of each paddle: [host, guest]. */
  paddles: [number, number];
  scores: [number, number];
  over: boolean;
}

/** The ball in the centre, `dir` −1 towards the host (left), +1 towards the guest. */
export function serve(s: PongState, dir: 1 | -1, rand: () => number = Math.random): PongState {
  return { ...s, bx: (PONG_W - BALL) / 2, by: (PONG_H - BALL) / 2, vx: SERVE_VX * dir, vy: (rand() * 2 - 1) * SERVE_VY };
}

export function newPong(rand: () => number = Math.random): PongState {
  const mid = (PONG_H - PADDLE_H) / 2;
  const base: PongState = { bx: 0, by: 0, vx: 0, vy: 0, paddles: [mid, mid], scores: [0, 0], over: false };
  return serve(base, rand() < 0.5 ? -1 : 1, rand);
}

export const clampPaddle = (y: number) => Math.max(0, Math.min(PONG_H - PADDLE_H, y));

/** One frame of the host's game. */
export function stepPong(s: PongState, rand: () => number = Math.random): PongState {
  if (s.over) return s;
  let { bx, by, vx, vy } = s;
  bx += vx;
  by += vy;
  if (by < 0) {
    by = -by;
    vy = Math.abs(vy);
  } else if (by > PONG_H - BALL) {
    by = 2 * (PONG_H - BALL) - by;
    vy = -Math.abs(vy);
  }
  const hitPaddle = (top: number) => {
    const centre = top + PADDLE_H / 2;
    vx = -Math.sign(vx) * Math.min(MAX_VX, Math.abs(vx) + SPEEDUP);
    vy += (by + BALL / 2 - centre) * SPIN;
  };
  const leftFace = PADDLE_X + PADDLE_W;
  const rightFace = PONG_W - PADDLE_X - PADDLE_W;
  const overlaps = (top: number) => by + BALL >= top && by <= top + PADDLE_H;
  if (vx < 0 && bx <= leftFace && bx >= PADDLE_X - BALL && overlaps(s.paddles[0])) {
    bx = leftFace;
    hitPaddle(s.paddles[0]);
  } else if (vx > 0 && bx + BALL >= rightFace && bx <= PONG_W - PADDLE_X && overlaps(s.paddles[1])) {
    bx = rightFace - BALL;
    hitPaddle(s.paddles[1]);
  }
  const next: PongState = { ...s, bx, by, vx, vy };
  // Past a paddle: the other player scores and the ball is served towards the scorer.
  if (bx + BALL < 0 || bx > PONG_W) {
    const scorer = bx > PONG_W ? 0 : 1;
    const scores: [number, number] = [s.scores[0], s.scores[1]];
    scores[scorer]++;
    const over = scores[scorer] >= PONG_TARGET;
    return serve({ ...next, scores, over }, scorer === 0 ? -1 : 1, rand);
  }
  return next;
}

/** Where the ball is `ms` after the last state (at most 120 ms), at 60 frames a second. */
export function extrapolateBall(s: PongState, ms: number): { x: number; y: number } {
  const frames = (Math.max(0, Math.min(120, ms)) / 1000) * 60;
  const y = Math.max(0, Math.min(PONG_H - BALL, s.by + s.vy * frames));
  return { x: s.bx + s.vx * frames, y };
}

/** Moves `from` a share `k` of the way to `to`. */
export const ease = (from: number, to: number, k: number) => from + (to - from) * k;
