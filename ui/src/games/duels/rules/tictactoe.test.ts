import { describe, expect, it } from 'vitest';
import { newTtt, playTtt, tttHotSeatScore, tttOutcome, type Cell, type TttState } from './tictactoe';

const board = (s: string): Cell[] => [...s].map((c) => (c === 'X' || c === 'O' ? c : null));
const playAll = (moves: number[]) => moves.reduce<TttState>((s, i) => playTtt(s, i)!, newTtt());

describe('tic-tac-toe', () => {
  it.each([
    ['XXX......', 'X'], ['...OOO...', 'O'], ['......XXX', 'X'],
    ['X..X..X..', 'X'], ['.O..O..O.', 'O'], ['..X..X..X', 'X'],
    ['X...X...X', 'X'], ['..O.O.O..', 'O'],
    ['XOXXOOOXX', 'draw'], ['XO.......', null], ['.........', null],
    // A full board whose last mark closes a line is a win, not a draw.
    ['XOXOXOOXX', 'X'],
  ])('%s gives %s', (b, outcome) => {
    expect(tttOutcome(board(b))).toBe(outcome);
  });

  it('starts with X and alternates; refuses a taken cell, a cell outside and any move after the end', () => {
    const s = newTtt();
    expect(s.turn).toBe('X');
    const a = playTtt(s, 4)!;
    expect(a.board[4]).toBe('X');
    expect(a.turn).toBe('O');
    expect(playTtt(a, 4)).toBeNull();
    expect(playTtt(a, 9)).toBeNull();
    expect(playTtt(a, -1)).toBeNull();
    expect(playTtt(a, 1.5)).toBeNull();
    const won = playAll([0, 3, 1, 4, 2]);
    expect(tttOutcome(won.board)).toBe('X');
    expect(playTtt(won, 8)).toBeNull();
  });

  it.each([['X', 100], ['draw', 50], ['O', 0]] as const)('hot-seat score when %s: %i', (o, score) => {
    expect(tttHotSeatScore(o)).toBe(score);
  });
});
