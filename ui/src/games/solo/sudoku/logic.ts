// Sudoku: one solved grid with cells emptied at random; 15 points per
// emptied cell holding its right digit, 200 more once all are right.
import { shuffle, type Rng } from '../shared/types';

/** A solved grid, row by row. */
export const SOLVED: readonly number[] = [
  5, 3, 4, 6, 7, 8, 9, 1, 2,
  6, 7, 2, 1, 9, 5, 3, 4, 8,
  1, 9, 8, 3, 4, 2, 5, 6, 7,
  8, 5, 9, 7, 6, 1, 4, 2, 3,
  4, 2, 6, 8, 5, 3, 7, 9, 1,
  7, 1, 3, 9, 2, 4, 8, 5, 6,
  9, 6, 1, 5, 3, 7, 2, 8, 4,
  2, 8, 7, 4, 1, 9, 6, 3, 5,
  3, 4, 5, 2, 8, 6, 1, 7, 9,
];
export const CELL_POINTS = 15;
export const FINISH_BONUS = 200;

export const emptiedCount = (tier: number): number => Math.min(58, 48 + 3 * (tier - 1));

export interface SudokuState {
  /** 0 for an empty cell. */
  values: number[];
  /** Cells given at the start, fixed. */
  given: boolean[];
  selected: number | null;
}

/** True when every row, column and 3 × 3 box holds 1 to 9 once. */
export function isSolvedGrid(g: readonly number[]): boolean {
  if (g.length !== 81) return false;
  const groups: number[][] = [];
  for (let i = 0; i < 9; i++) {
    groups.push(Array.from({ length: 9 }, (_, k) => i * 9 + k));
    groups.push(Array.from({ length: 9 }, (_, k) => k * 9 + i));
    const r0 = Math.floor(i / 3) * 3;
    const c0 = (i % 3) * 3;
    groups.push(Array.from({ length: 9 }, (_, k) => (r0 + Math.floor(k / 3)) * 9 + c0 + (k % 3)));
  }
  return groups.every((cells) => new Set(cells.map((c) => g[c])).size === 9 && cells.every((c) => g[c] >= 1 && g[c] <= 9));
}

export function newSudoku(tier: number, rng: Rng): SudokuState {
  const emptied = new Set(shuffle(Array.from({ length: 81 }, (_, i) => i), rng).slice(0, emptiedCount(tier)));
  return { values: SOLVED.map((v, i) => (emptied.has(i) ? 0 : v)), given: SOLVED.map((_, i) => !emptied.has(i)), selected: null };
}

export const select = (s: SudokuState, cell: number): SudokuState => (s.given[cell] ? { ...s, selected: null } : { ...s, selected: cell });

/** Writes a digit (0 erases) in the selected cell; given cells stay fixed. */
export function enter(s: SudokuState, digit: number): SudokuState {
  const c = s.selected;
  if (c === null || s.given[c] || digit < 0 || digit > 9) return s;
  const values = s.values.slice();
  values[c] = digit;
  return { ...s, values };
}

export const isWrong = (s: SudokuState, cell: number): boolean => !s.given[cell] && s.values[cell] !== 0 && s.values[cell] !== SOLVED[cell];

export function sudokuScore(s: SudokuState): { score: number; done: boolean } {
  let right = 0;
  let open = 0;
  s.values.forEach((v, i) => {
    if (s.given[i]) return;
    open++;
    if (v === SOLVED[i]) right++;
  });
  const done = right === open;
  return { score: right * CELL_POINTS + (done ? FINISH_BONUS : 0), done };
}
