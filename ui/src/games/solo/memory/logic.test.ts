import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { EMOJI, allFound, columnsFor, finalScore, flip, isMatch, liveScore, newMemory, pairCount, settle, type MemoryState } from './logic';

const board = (cards: string[]): MemoryState => ({ cards, matched: cards.map(() => false), open: [], moves: 0 });

describe('memory', () => {
  it('has 18 distinct symbols', () => {
    expect(new Set(EMOJI).size).toBe(18);
  });

  it.each<[number, number, number]>([
    [1, 6, 4],
    [2, 8, 5],
    [3, 10, 5],
    [4, 12, 6],
    [7, 18, 6],
    [9, 18, 6],
  ])('tier %i: %i pairs on %i columns', (tier, pairs, cols) => {
    expect(pairCount(tier)).toBe(pairs);
    const s = newMemory(tier, seq(0.4));
    expect(s.cards).toHaveLength(pairs * 2);
    for (const sym of new Set(s.cards)) expect(s.cards.filter((k) => k === sym)).toHaveLength(2);
    expect(columnsFor(s.cards.length)).toBe(cols);
  });

  it('counts a move on the second card and takes no third card while two are shown', () => {
    let s = board(['a', 'b', 'a', 'b']);
    s = flip(s, 0);
    expect(s.moves).toBe(0);
    expect(flip(s, 0)).toBe(s);
    s = flip(s, 1);
    expect(s.moves).toBe(1);
    expect(isMatch(s)).toBe(false);
    expect(flip(s, 2)).toBe(s);
    s = settle(s);
    expect(s.open).toEqual([]);
    expect(s.matched).toEqual([false, false, false, false]);
  });

  it('keeps a found pair shown and ends once all are found', () => {
    let s = board(['a', 'b', 'a', 'b']);
    s = settle(flip(flip(s, 0), 2));
    expect(s.matched).toEqual([true, false, true, false]);
    expect(flip(s, 0)).toBe(s);
    s = settle(flip(flip(s, 1), 3));
    expect(allFound(s)).toBe(true);
    expect(s.moves).toBe(2);
  });

  it.each<[number, number, number]>([
    [0, 2000, 2000],
    [10, 1850, 1850],
    [130, 50, 50],
    [131, 35, 50],
    [200, 0, 50],
  ])('%i moves: live score %i, final score %i', (moves, live, final) => {
    expect(liveScore(moves)).toBe(live);
    expect(finalScore(moves)).toBe(final);
  });
});
