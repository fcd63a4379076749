import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { MS_CELLS, fromMines, mineCount, minesScore, newMines, reveal, toggleFlag } from './logic';

const field = (...at: number[]) => fromMines(Array.from({ length: MS_CELLS }, (_, i) => at.includes(i)));
const openCount = (s: ReturnType<typeof field>) => s.revealed.filter(Boolean).length;

describe('minesweeper', () => {
  it.each<[number, number]>([
    [1, 15],
    [2, 21],
    [4, 33],
    [5, 39],
    [6, 40],
  ])('tier %i lays %i mines', (tier, n) => {
    expect(mineCount(tier)).toBe(n);
    expect(newMines(tier, Math.random).mines.filter(Boolean)).toHaveLength(n);
  });

  it.each<[string, number[], number, number, string]>([
    // One mine in the far corner: a click far from it opens every safe cell.
    ['opens the whole field by flood', [99], 0, 99, 'won'],
    // A cell next to a mine opens alone.
    ['opens a numbered cell alone', [99], 88, 1, 'playing'],
    // A wall of mines on column 5: the flood stops at the numbers beside it.
    ['stops at the numbers around a wall', [5, 15, 25, 35, 45, 55, 65, 75, 85, 95], 0, 50, 'playing'],
  ])('%s', (_name, mines, click, opened, status) => {
    const s = reveal(field(...mines), click);
    expect(openCount(s)).toBe(opened);
    expect(s.status).toBe(status);
  });

  it('scores the share of safe cells open, 1000 once all are', () => {
    const s = field(99);
    expect(minesScore(reveal(s, 88))).toBe(Math.floor((1 / 99) * 1000));
    expect(minesScore(reveal(s, 0))).toBe(1000);
  });

  it('loses on a mine even on the first click, showing every mine, with 0', () => {
    const s = reveal(reveal(field(3, 50, 99), 4), 50);
    expect(s.status).toBe('lost');
    expect([3, 50, 99].every((i) => s.revealed[i])).toBe(true);
    expect(minesScore(s)).toBe(0);
    expect(reveal(field(7), 7).status).toBe('lost');
    expect(reveal(s, 10)).toBe(s);
  });

  it('toggles flags; a flagged cell does not open, nor does the flood open it', () => {
    const flagged = toggleFlag(field(99), 45);
    expect(flagged.flagged[45]).toBe(true);
    expect(reveal(flagged, 45)).toBe(flagged);
    const flooded = reveal(flagged, 0);
    expect(flooded.revealed[45]).toBe(false);
    expect(flooded.status).toBe('playing');
    expect(toggleFlag(flagged, 45).flagged[45]).toBe(false);
    // An open cell takes no flag.
    expect(toggleFlag(flooded, 0)).toBe(flooded);
  });

  it('lays the mines with the random draw before any click', () => {
    expect(newMines(1, seq(0)).mines.filter(Boolean)).toHaveLength(15);
  });
});
