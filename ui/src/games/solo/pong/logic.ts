// Pong against the computer: the player on the left, first to 13.
import type { Rng } from '../shared/types';

export const PONG_W = 480;
export const PONG_H = 320;
export const PADDLE_W = 8;
export const PADDLE_H = 64;
export const BALL = 8;
export const WIN_POINTS = 13;
export const PLAYER_X = 16;
export const CPU_X = PONG_W - 16 - PADDLE_W;
export const PLAYER_EASE = 0.25;
export const MAX_VX = 6;

export interface PongState {
  /** The ball's centre and speed per step. */
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** The paddles' top edges. */
  player: number;
  cpu: number;
  playerPoints: number;
  cpuPoints: number;
  over: boolean;
}

export const serveSpeed = (tier: number): number => 2.6 + 0.4 * (tier - 1);
export const cpuSpeed = (tier: number): number => 3 + 0.7 * (tier - 1);

export function newPong(tier: number): PongState {
  const top = PONG_H / 2 - PADDLE_H / 2;
  return { x: PONG_W / 2, y: PONG_H / 2, vx: serveSpeed(tier), vy: 1.5, player: top, cpu: top, playerPoints: 0, cpuPoints: 0, over: false };
}

const clampPaddle = (top: number) => Math.max(0, Math.min(PONG_H - PADDLE_H, top));

/** A serve from the centre toward the computer (1) or the player (−1). */
function serve(s: PongState, toward: 1 | -1, tier: number, rng: Rng): PongState {
  return { ...s, x: PONG_W / 2, y: PONG_H / 2, vx: toward * serveSpeed(tier), vy: (rng() * 2 - 1) * 1.75 };
}

/** The ball leaving a paddle: reversed, a little faster, angled by where it hit. */
function hit(s: PongState, paddleTop: number, direction: 1 | -1): { vx: number; vy: number } {
  const speed = Math.min(MAX_VX, Math.abs(s.vx) + 0.15);
  return { vx: direction * speed, vy: s.vy + 0.08 * (s.y - (paddleTop + PADDLE_H / 2)) };
}

/** One step; `pointerY` is the pointer's height, or null when unknown. */
export function stepPong(s: PongState, pointerY: number | null, tier: number, rng: Rng): PongState {
  if (s.over) return s;
  let player = s.player;
  if (pointerY !== null) player = clampPaddle(player + (pointerY - PADDLE_H / 2 - player) * PLAYER_EASE);
  let cpu = s.cpu;
  const cpuCentre = cpu + PADDLE_H / 2;
  if (Math.abs(s.y - cpuCentre) > 4) cpu = clampPaddle(cpu + Math.sign(s.y - cpuCentre) * Math.min(cpuSpeed(tier), Math.abs(s.y - cpuCentre)));
  let next: PongState = { ...s, player, cpu, x: s.x + s.vx, y: s.y + s.vy };
  const half = BALL / 2;
  if (next.y - half < 0) next = { ...next, y: half, vy: Math.abs(next.vy) };
  else if (next.y + half > PONG_H) next = { ...next, y: PONG_H - half, vy: -Math.abs(next.vy) };
  const overlaps = (px: number, top: number) => next.x + half >= px && next.x - half <= px + PADDLE_W && next.y + half >= top && next.y - half <= top + PADDLE_H;
  if (next.vx < 0 && overlaps(PLAYER_X, player)) next = { ...next, x: PLAYER_X + PADDLE_W + half, ...hit(next, player, 1) };
  else if (next.vx > 0 && overlaps(CPU_X, cpu)) next = { ...next, x: CPU_X - half, ...hit(next, cpu, -1) };
  if (next.x < 0) {
    const cpuPoints = next.cpuPoints + 1;
    next = { ...next, cpuPoints, over: cpuPoints >= WIN_POINTS };
    if (!next.over) next = serve(next, 1, tier, rng);
  } else if (next.x > PONG_W) {
    const playerPoints = next.playerPoints + 1;
    next = { ...next, playerPoints, over: playerPoints >= WIN_POINTS };
    if (!next.over) next = serve(next, -1, tier, rng);
  }
  return next;
}
