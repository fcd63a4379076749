// Tetris: a 10 × 20 well, gravity one row per 600 ms, the seven tetrominoes.
import { pick, type Rng } from '../shared/types';

export const TETRIS_COLS = 10;
export const TETRIS_ROWS = 20;
export const TETRIS_CELL_PX = 22;
export const GRAVITY_MS = 600;
/** Points for 0 to 4 lines cleared at once. */
export const LINE_POINTS = [0, 100, 300, 500, 800] as const;

export type Kind = 'I' | 'O' | 'T' | 'S' | 'Z' | 'J' | 'L';
export const KINDS: readonly Kind[] = ['I', 'O', 'T', 'S', 'Z', 'J', 'L'];
/** A piece's cells as rows of 0/1, its bounding box tight. */
export type Shape = number[][];
export const SHAPES: Record<Kind, Shape> = {
  I: [[1, 1, 1, 1]],
  O: [
    [1, 1],
    [1, 1],
  ],
  T: [
    [0, 1, 0],
    [1, 1, 1],
  ],
  S: [
    [0, 1, 1],
    [1, 1, 0],
  ],
  Z: [
    [1, 1, 0],
    [0, 1, 1],
  ],
  J: [
    [1, 0, 0],
    [1, 1, 1],
  ],
  L: [
    [0, 0, 1],
    [1, 1, 1],
  ],
};

/** A cell of the well: empty, or the kind of the piece that settled there. */
export type WellCell = Kind | null;
export type Well = WellCell[][];
export interface Piece {
  kind: Kind;
  shape: Shape;
  row: number;
  col: number;
}
export interface TetrisState {
  well: Well;
  piece: Piece | null;
  score: number;
  lines: number;
  over: boolean;
}

export const emptyWell = (): Well => Array.from({ length: TETRIS_ROWS }, () => Array<WellCell>(TETRIS_COLS).fill(null));

/** The shape turned a quarter clockwise. */
export function rotateCw(shape: Shape): Shape {
  const h = shape.length;
  const w = shape[0].length;
  return Array.from({ length: w }, (_, r) => Array.from({ length: h }, (_, c) => shape[h - 1 - c][r]));
}

export function collides(well: Well, shape: Shape, row: number, col: number): boolean {
  for (let r = 0; r < shape.length; r++)
    for (let c = 0; c < shape[r].length; c++) {
      if (!shape[r][c]) continue;
      const y = row + r;
      const x = col + c;
      if (x < 0 || x >= TETRIS_COLS || y < 0 || y >= TETRIS_ROWS) return true;
      if (well[y][x]) return true;
    }
  return false;
}

/** A new piece at row 0, centred: column (10 − width) / 2 rounded down. */
export function spawn(kind: Kind): Piece {
  const shape = SHAPES[kind];
  return { kind, shape, row: 0, col: Math.floor((TETRIS_COLS - shape[0].length) / 2) };
}

/** Puts the next piece in; the game is over when it collides at once. */
function withNext(s: TetrisState, rng: Rng): TetrisState {
  const piece = spawn(KINDS[pick(rng, KINDS.length)]);
  if (collides(s.well, piece.shape, piece.row, piece.col)) return { ...s, piece: null, over: true };
  return { ...s, piece };
}

export function newTetris(rng: Rng): TetrisState {
  return withNext({ well: emptyWell(), piece: null, score: 0, lines: 0, over: false }, rng);
}

/** Removes the full rows, the ones above falling in; answers the well and the count. */
export function clearLines(well: Well): { well: Well; cleared: number } {
  const kept = well.filter((row) => row.some((c) => c === null));
  const cleared = TETRIS_ROWS - kept.length;
  const fresh = Array.from({ length: cleared }, () => Array<WellCell>(TETRIS_COLS).fill(null));
  return { well: [...fresh, ...kept.map((r) => r.slice())], cleared };
}

/** Settles the piece where it is, scores the lines, brings the next one. */
function lock(s: TetrisState, rng: Rng): TetrisState {
  const p = s.piece;
  if (!p) return s;
  const well = s.well.map((r) => r.slice());
  p.shape.forEach((line, r) => line.forEach((v, c) => v && (well[p.row + r][p.col + c] = p.kind)));
  const { well: next, cleared } = clearLines(well);
  return withNext({ ...s, well: next, piece: null, score: s.score + LINE_POINTS[cleared], lines: s.lines + cleared }, rng);
}

function moved(s: TetrisState, dRow: number, dCol: number): TetrisState | null {
  const p = s.piece;
  if (!p || collides(s.well, p.shape, p.row + dRow, p.col + dCol)) return null;
  return { ...s, piece: { ...p, row: p.row + dRow, col: p.col + dCol } };
}

export type TetrisAction = 'left' | 'right' | 'rotate' | 'down' | 'drop' | 'gravity';

export function act(s: TetrisState, action: TetrisAction, rng: Rng): TetrisState {
  if (s.over || !s.piece) return s;
  switch (action) {
    case 'left':
      return moved(s, 0, -1) ?? s;
    case 'right':
      return moved(s, 0, 1) ?? s;
    case 'rotate': {
      // No wall kick: a turn that would collide is refused.
      const shape = rotateCw(s.piece.shape);
      if (collides(s.well, shape, s.piece.row, s.piece.col)) return s;
      return { ...s, piece: { ...s.piece, shape } };
    }
    case 'down':
    case 'gravity':
      return moved(s, 1, 0) ?? lock(s, rng);
    case 'drop': {
      let cur = s;
      for (let next = moved(cur, 1, 0); next; next = moved(cur, 1, 0)) cur = next;
      return lock(cur, rng);
    }
  }
}

export const KEY_ACTIONS: Record<string, TetrisAction> = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'rotate', ArrowDown: 'down', ' ': 'drop' };
