// Snake: a 20 × 20 board, one step every 110 ms, +10 per apple.
import { pick, type Rng } from '../shared/types';

export const SNAKE_SIZE = 20;
export const SNAKE_CELL_PX = 18;
export const SNAKE_STEP_MS = 110;
export const APPLE_POINTS = 10;

export type Dir = 'up' | 'down' | 'left' | 'right';
export interface Cell {
  x: number;
  y: number;
}
export interface SnakeState {
  /** Head first. */
  body: Cell[];
  dir: Dir;
  /** The direction asked for the next step. */
  next: Dir;
  apple: Cell | null;
  score: number;
  over: boolean;
}

const DELTA: Record<Dir, Cell> = { up: { x: 0, y: -1 }, down: { x: 0, y: 1 }, left: { x: -1, y: 0 }, right: { x: 1, y: 0 } };
const OPPOSITE: Record<Dir, Dir> = { up: 'down', down: 'up', left: 'right', right: 'left' };
export const KEY_DIRS: Record<string, Dir> = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };

const same = (a: Cell, b: Cell) => a.x === b.x && a.y === b.y;

/** A free cell drawn uniformly, or none when the snake fills the board. */
export function placeApple(body: readonly Cell[], rng: Rng): Cell | null {
  const free: Cell[] = [];
  for (let y = 0; y < SNAKE_SIZE; y++) for (let x = 0; x < SNAKE_SIZE; x++) if (!body.some((c) => c.x === x && c.y === y)) free.push({ x, y });
  return free.length ? free[pick(rng, free.length)] : null;
}

/** Three cells long, head at column 10, row 10, heading right. */
export function newSnake(rng: Rng): SnakeState {
  const body = [
    { x: 10, y: 10 },
    { x: 9, y: 10 },
    { x: 8, y: 10 },
  ];
  return { body, dir: 'right', next: 'right', apple: placeApple(body, rng), score: 0, over: false };
}

/** Asks for a direction; turning back onto the body is ignored. */
export function steer(s: SnakeState, dir: Dir): SnakeState {
  if (s.over || dir === OPPOSITE[s.dir]) return s;
  return { ...s, next: dir };
}

/** One step: move, eat (grow and place a new apple) or die on a wall or the body. */
export function stepSnake(s: SnakeState, rng: Rng): SnakeState {
  if (s.over) return s;
  const d = DELTA[s.next];
  const head = { x: s.body[0].x + d.x, y: s.body[0].y + d.y };
  const eats = s.apple !== null && same(head, s.apple);
  if (head.x < 0 || head.y < 0 || head.x >= SNAKE_SIZE || head.y >= SNAKE_SIZE) return { ...s, dir: s.next, over: true };
  // The tail leaves its cell on this step unless the snake grows.
  const rest = eats ? s.body : s.body.slice(0, -1);
  if (rest.some((c) => same(c, head))) return { ...s, dir: s.next, over: true };
  const body = [head, ...rest];
  if (!eats) return { ...s, body, dir: s.next };
  const apple = placeApple(body, rng);
  return { ...s, body, dir: s.next, apple, score: s.score + APPLE_POINTS, over: apple === null };
}
