import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { addTile, canMove, fourChance, goalTile, new2048, play2048, slide, slideLine, type Grid, type Move } from './logic';

const g = (...rows: number[][]): Grid => rows;

describe('2048', () => {
  it.each<[number[], number[], number]>([
    [[2, 2, 2, 2], [4, 4, 0, 0], 8],
    // A tile made by a merge does not merge again in the same move.
    [[2, 2, 4, 0], [4, 4, 0, 0], 4],
    [[4, 4, 8, 0], [8, 8, 0, 0], 8],
    [[8, 8, 8, 0], [16, 8, 0, 0], 16],
    [[4, 0, 4, 8], [8, 8, 0, 0], 8],
    [[0, 0, 0, 2], [2, 0, 0, 0], 0],
    [[2, 4, 2, 4], [2, 4, 2, 4], 0],
  ])('slides %j to %j gaining %i', (line, out, gained) => {
    expect(slideLine(line)).toEqual({ line: out, gained });
  });

  it.each<[Move, Grid]>([
    ['left', g([4, 2, 0, 0], [0, 0, 0, 0], [4, 0, 0, 0], [2, 0, 0, 0])],
    ['right', g([0, 0, 2, 4], [0, 0, 0, 0], [0, 0, 0, 4], [0, 0, 0, 2])],
    ['up', g([4, 2, 4, 2], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0])],
    ['down', g([0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [4, 2, 4, 2])],
  ])('moves the whole grid %s', (move, out) => {
    const start = g([2, 2, 2, 0], [0, 0, 0, 0], [2, 0, 0, 2], [0, 0, 2, 0]);
    expect(slide(start, move).grid).toEqual(out);
  });

  it('ignores a move that changes nothing: no new tile, no points', () => {
    const s = { grid: g([2, 4, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]), score: 0, over: false, cleared: false };
    expect(play2048(s, 'left', 1, seq(0))).toBe(s);
    expect(play2048(s, 'up', 1, seq(0))).toBe(s);
  });

  it('adds a tile after a move and sums the merged values', () => {
    const s = { grid: g([2, 2, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]), score: 6, over: false, cleared: false };
    // Empty cell 0 of the empties (row 0, column 1), then a draw of 0.5: a 2 at tier 1.
    const next = play2048(s, 'left', 1, seq(0, 0.5));
    expect(next.grid[0]).toEqual([4, 2, 0, 0]);
    expect(next.score).toBe(10);
  });

  it.each<[number, number, number]>([
    [1, 0.1, 2048],
    [2, 0.2, 4096],
    [3, 0.3, 8192],
    [5, 0.5, 32768],
    [9, 0.5, 524288],
  ])('tier %i: a new tile is a 4 with chance %f, the goal is %i', (tier, chance, goal) => {
    expect(fourChance(tier)).toBeCloseTo(chance);
    expect(goalTile(tier)).toBe(goal);
  });

  it('draws a 4 below the chance and a 2 at or above it', () => {
    const empty = g([0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]);
    expect(addTile(empty, 3, seq(0, 0.29)).flat()).toContain(4);
    expect(addTile(empty, 3, seq(0, 0.31)).flat()).toContain(2);
    expect(new2048(1, seq(0.5)).grid.flat().filter(Boolean)).toHaveLength(2);
  });

  it('clears the tier on the goal tile', () => {
    const s = { grid: g([1024, 1024, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]), score: 0, over: false, cleared: false };
    expect(play2048(s, 'left', 1, seq(0.5))).toMatchObject({ over: true, cleared: true, score: 2048 });
    expect(play2048(s, 'left', 2, seq(0.5))).toMatchObject({ over: false, cleared: false });
  });

  it('ends when no move is left', () => {
    const stuck = g([2, 4, 2, 4], [4, 2, 4, 2], [2, 4, 2, 4], [4, 2, 4, 2]);
    expect(canMove(stuck)).toBe(false);
    expect(canMove(g([2, 4, 2, 4], [4, 2, 4, 2], [2, 4, 2, 4], [4, 2, 4, 4]))).toBe(true);
    // The last empty cell filled by a tile that matches nothing around it.
    const s = { grid: g([2, 4, 2, 4], [4, 2, 4, 2], [2, 4, 2, 4], [0, 4, 2, 4]), score: 0, over: false, cleared: false };
    const next = play2048(s, 'left', 1, seq(0, 0.5));
    expect(next.grid[3]).toEqual([4, 2, 4, 2]);
    expect(next).toMatchObject({ over: true, cleared: false });
  });
});
