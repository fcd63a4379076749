import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { SOLVED, emptiedCount, enter, isSolvedGrid, isWrong, newSudoku, select, sudokuScore } from './logic';

const swap = (g: readonly number[], a: number, b: number) => {
  const out = g.slice();
  [out[a], out[b]] = [out[b], out[a]];
  return out;
};

describe('sudoku', () => {
  it.each<[string, readonly number[], boolean]>([
    ['the built-in grid', SOLVED, true],
    // Swapping two cells of a row keeps the row but breaks two columns.
    ['two cells of a row swapped', swap(SOLVED, 0, 1), false],
    ['a cell emptied', SOLVED.map((v, i) => (i === 40 ? 0 : v)), false],
    ['a grid too short', SOLVED.slice(0, 80), false],
  ])('%s is a solved grid: %s', (_name, grid, ok) => {
    expect(isSolvedGrid(grid)).toBe(ok);
  });

  it.each<[number, number]>([
    [1, 48],
    [2, 51],
    [4, 57],
    [5, 58],
    [9, 58],
  ])('tier %i empties %i cells', (tier, n) => {
    expect(emptiedCount(tier)).toBe(n);
    const s = newSudoku(tier, Math.random);
    expect(s.values.filter((v) => v === 0)).toHaveLength(n);
    expect(s.given.filter((g) => !g)).toHaveLength(n);
  });

  const open = () => {
    const s = newSudoku(1, seq(0.3, 0.7, 0.1, 0.9, 0.5));
    const cell = s.given.indexOf(false);
    return { s, cell, right: SOLVED[cell], wrong: (SOLVED[cell] % 9) + 1 };
  };

  it('counts 15 per right digit; a wrong digit shows wrong, counts nothing and can be erased', () => {
    const { s, cell, right, wrong } = open();
    const picked = select(s, cell);
    expect(sudokuScore(enter(picked, right)).score).toBe(15);
    const bad = enter(picked, wrong);
    expect(isWrong(bad, cell)).toBe(true);
    expect(sudokuScore(bad).score).toBe(0);
    const erased = enter(bad, 0);
    expect(erased.values[cell]).toBe(0);
    expect(isWrong(erased, cell)).toBe(false);
  });

  it('keeps given cells fixed', () => {
    const { s } = open();
    const given = s.given.indexOf(true);
    const picked = select(s, given);
    expect(picked.selected).toBeNull();
    expect(enter({ ...s, selected: given }, 1).values[given]).toBe(SOLVED[given]);
  });

  it('adds 200 and ends once every emptied cell is right', () => {
    const { s } = open();
    let cur = s;
    const empties = s.given.flatMap((g, i) => (g ? [] : [i]));
    for (const c of empties.slice(0, -1)) cur = enter(select(cur, c), SOLVED[c]);
    expect(sudokuScore(cur)).toEqual({ score: 15 * 47, done: false });
    const last = empties[empties.length - 1];
    expect(sudokuScore(enter(select(cur, last), SOLVED[last]))).toEqual({ score: 15 * 48 + 200, done: true });
  });
});
