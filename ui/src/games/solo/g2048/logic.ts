// 2048: a 4 × 4 grid; each tile merges at most once per move.
import { pick, type Rng } from '../shared/types';

export const SIZE_2048 = 4;
/** 0 for an empty cell. */
export type Grid = number[][];
export type Move = 'up' | 'down' | 'left' | 'right';
export interface State2048 {
  grid: Grid;
  score: number;
  over: boolean;
  cleared: boolean;
}

export const KEY_MOVES: Record<string, Move> = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };

/** The tile that clears a tier: 2048, then 4096, … */
export const goalTile = (tier: number): number => 2048 * 2 ** (tier - 1);
/** The chance that a new tile is a 4. */
export const fourChance = (tier: number): number => Math.min(0.5, 0.1 + 0.1 * (tier - 1));

/** Slides one line toward its start, merging equal neighbours once each. */
export function slideLine(line: readonly number[]): { line: number[]; gained: number } {
  const tiles = line.filter((v) => v !== 0);
  const out: number[] = [];
  let gained = 0;
  for (let i = 0; i < tiles.length; i++) {
    if (i + 1 < tiles.length && tiles[i] === tiles[i + 1]) {
      out.push(tiles[i] * 2);
      gained += tiles[i] * 2;
      i++;
    } else out.push(tiles[i]);
  }
  while (out.length < line.length) out.push(0);
  return { line: out, gained };
}

const lineCells = (move: Move, k: number): [number, number][] =>
  Array.from({ length: SIZE_2048 }, (_, i) => {
    switch (move) {
      case 'left':
        return [k, i];
      case 'right':
        return [k, SIZE_2048 - 1 - i];
      case 'up':
        return [i, k];
      case 'down':
        return [SIZE_2048 - 1 - i, k];
    }
  });

/** The grid after a move (no new tile), the points gained and whether anything changed. */
export function slide(grid: Grid, move: Move): { grid: Grid; gained: number; changed: boolean } {
  const next = grid.map((r) => r.slice());
  let gained = 0;
  let changed = false;
  for (let k = 0; k < SIZE_2048; k++) {
    const cells = lineCells(move, k);
    const res = slideLine(cells.map(([r, c]) => grid[r][c]));
    gained += res.gained;
    cells.forEach(([r, c], i) => {
      if (next[r][c] !== res.line[i]) changed = true;
      next[r][c] = res.line[i];
    });
  }
  return { grid: next, gained, changed };
}

export const canMove = (grid: Grid): boolean => (['up', 'down', 'left', 'right'] as Move[]).some((m) => slide(grid, m).changed);

/** A 2 or a 4 on an empty cell drawn uniformly. */
export function addTile(grid: Grid, tier: number, rng: Rng): Grid {
  const empty: [number, number][] = [];
  grid.forEach((row, r) => row.forEach((v, c) => v === 0 && empty.push([r, c])));
  if (!empty.length) return grid;
  const [r, c] = empty[pick(rng, empty.length)];
  const next = grid.map((row) => row.slice());
  next[r][c] = rng() < fourChance(tier) ? 4 : 2;
  return next;
}

export function new2048(tier: number, rng: Rng): State2048 {
  const empty = Array.from({ length: SIZE_2048 }, () => Array<number>(SIZE_2048).fill(0));
  return { grid: addTile(addTile(empty, tier, rng), tier, rng), score: 0, over: false, cleared: false };
}

/** Plays a move; one that changes nothing is ignored. */
export function play2048(s: State2048, move: Move, tier: number, rng: Rng): State2048 {
  if (s.over) return s;
  const res = slide(s.grid, move);
  if (!res.changed) return s;
  const grid = addTile(res.grid, tier, rng);
  const score = s.score + res.gained;
  if (grid.some((row) => row.some((v) => v >= goalTile(tier)))) return { grid, score, over: true, cleared: true };
  return { grid, score, over: !canMove(grid), cleared: false };
}
