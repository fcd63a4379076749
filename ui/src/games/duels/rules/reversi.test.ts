import { describe, expect, it } from 'vitest';
import { BLACK, countDiscs, newReversi, playReversi, reversiFinalScore, reversiMoves, reversiWinner, WHITE, type Disc, type ReversiState } from './reversi';

const at = (r: number, c: number) => r * 8 + c;
function position(discs: [number, number, Disc][], turn: 1 | 2 = BLACK): ReversiState {
  const board = Array<Disc>(64).fill(0);
  for (const [r, c, d] of discs) board[at(r, c)] = d;
  return { board, turn, over: false };
}

describe('reversi', () => {
  it('starts with two discs each, black to move with four moves', () => {
    const s = newReversi();
    expect([s.board[at(3, 3)], s.board[at(4, 4)], s.board[at(3, 4)], s.board[at(4, 3)]]).toEqual([WHITE, WHITE, BLACK, BLACK]);
    expect(s.turn).toBe(BLACK);
    expect(reversiMoves(s.board, BLACK)).toEqual([at(2, 3), at(3, 2), at(4, 5), at(5, 4)]);
  });

  it('flips every outflanked line, in all directions, and only those', () => {
    // Black at (4,4) outflanks (4,3) west towards (4,2) and (3,3) north-west
    // towards (2,2); the white disc at (4,5) is not closed by black.
    const s = position([[4, 2, BLACK], [4, 3, WHITE], [2, 2, BLACK], [3, 3, WHITE], [4, 5, WHITE]]);
    const next = playReversi(s, at(4, 4))!;
    expect([next.board[at(4, 3)], next.board[at(3, 3)], next.board[at(4, 5)]]).toEqual([BLACK, BLACK, WHITE]);
    expect(next.turn).toBe(WHITE);
  });

  it.each([
    ['an occupied square', at(3, 3)],
    ['a square that outflanks nothing', at(0, 0)],
    ['a square outside the board', 64],
  ])('refuses %s', (_, i) => {
    expect(playReversi(newReversi(), i)).toBeNull();
  });

  it('gives black a second move when white has none, and ends when neither has one', () => {
    // After black takes (0,1), white's last disc (5,6) sits against the edge
    // behind black's (5,7): white has no move, black still has (5,5).
    const s = position([[0, 0, BLACK], [0, 1, WHITE], [5, 6, WHITE], [5, 7, BLACK]]);
    const first = playReversi(s, at(0, 2))!;
    expect(reversiMoves(first.board, WHITE)).toEqual([]);
    expect(first).toMatchObject({ turn: BLACK, over: false });
    const second = playReversi(first, at(5, 5))!;
    expect(second.over).toBe(true);
    expect(reversiWinner(second)).toBe(BLACK);
    expect(countDiscs(second.board, BLACK)).toBe(6);
    expect(reversiFinalScore(second)).toBe(6);
    expect(playReversi(second, at(7, 7))).toBeNull();
  });

  it.each([
    ['black wins', [[0, 0, BLACK], [0, 1, BLACK]], BLACK, 2],
    ['white wins', [[0, 0, WHITE], [0, 1, WHITE], [7, 7, BLACK]], WHITE, 0],
    ['equal counts', [[0, 0, WHITE], [7, 7, BLACK]], 'draw', 0],
  ] as const)('counts the discs at the end: %s', (_, discs, winner, score) => {
    const s = { ...position(discs.map(([r, c, d]) => [r, c, d] as [number, number, Disc])), over: true };
    expect(reversiWinner(s)).toBe(winner);
    expect(reversiFinalScore(s)).toBe(score);
  });

  it('names no winner while the game runs', () => {
    expect(reversiWinner(newReversi())).toBeNull();
  });
});
