import { describe, expect, it } from 'vitest';
import { checkersFinalScore, checkersMoves, checkersWinner, countPieces, newCheckers, playCheckers, type CheckersState, type Player, type Square } from './checkers';

const at = (r: number, c: number) => r * 8 + c;
function position(pieces: [number, number, Square][], turn: Player = 1): CheckersState {
  const board = Array<Square>(64).fill(0);
  for (const [r, c, s] of pieces) board[at(r, c)] = s;
  return { board, turn, over: false, lastMover: null };
}
const [RED, BLACK, RED_KING, BLACK_KING]: Square[] = [1, 2, 3, 4];
type Pieces = [number, number, Square][];

describe('checkers', () => {
  it('sets twelve pieces each on the dark squares, red to move with seven steps up', () => {
    const s = newCheckers();
    expect(countPieces(s.board, 1)).toBe(12);
    expect(countPieces(s.board, 2)).toBe(12);
    s.board.forEach((sq, i) => {
      if (sq) expect((Math.floor(i / 8) + (i % 8)) % 2).toBe(1);
    });
    const moves = checkersMoves(s.board, 1);
    expect(moves).toHaveLength(7);
    expect(moves.every((m) => Math.floor(m.path[0] / 8) === 4 && m.captured.length === 0)).toBe(true);
  });

  it('offers only the capture when one exists, and refuses a plain move then', () => {
    const s = position([[5, 2, RED], [4, 3, BLACK], [5, 6, RED], [0, 1, BLACK]]);
    expect(checkersMoves(s.board, 1)).toEqual([{ from: at(5, 2), path: [at(3, 4)], captured: [at(4, 3)] }]);
    expect(playCheckers(s, { from: at(5, 6), path: [at(4, 5)], captured: [] })).toBeNull();
    const next = playCheckers(s, { from: at(5, 2), path: [at(3, 4)], captured: [at(4, 3)] })!;
    expect(next.board[at(4, 3)]).toBe(0);
    expect(next.board[at(3, 4)]).toBe(RED);
    expect(next.turn).toBe(2);
  });

  it('offers complete chains only, and each branch of a fork', () => {
    // From (6,1): over (5,2) to (4,3), then over (3,4) to (2,5) or over (3,2) to (2,1).
    const s = position([[6, 1, RED], [5, 2, BLACK], [3, 4, BLACK], [3, 2, BLACK]]);
    const moves = checkersMoves(s.board, 1);
    expect(moves).toEqual([
      { from: at(6, 1), path: [at(4, 3), at(2, 1)], captured: [at(5, 2), at(3, 2)] },
      { from: at(6, 1), path: [at(4, 3), at(2, 5)], captured: [at(5, 2), at(3, 4)] },
    ]);
    expect(playCheckers(s, { from: at(6, 1), path: [at(4, 3)], captured: [at(5, 2)] })).toBeNull();
    const done = playCheckers(s, moves[1])!;
    expect(countPieces(done.board, 2)).toBe(1);
  });

  it('never takes a piece twice in one chain, and a jumped piece blocks the way back', () => {
    // The king jumps (3,4) to (2,5); jumping back over the same piece onto its
    // own start square is not a second capture.
    const s = position([[4, 3, RED_KING], [3, 4, BLACK]]);
    expect(checkersMoves(s.board, 1)).toEqual([{ from: at(4, 3), path: [at(2, 5)], captured: [at(3, 4)] }]);
  });

  it('lets a chain come back through its own start square', () => {
    // A king runs round a square of four pieces and lands where it started.
    const s = position([[5, 2, RED_KING], [4, 3, BLACK], [4, 5, BLACK], [6, 5, BLACK], [6, 3, BLACK]]);
    const longest = checkersMoves(s.board, 1).reduce((a, b) => (b.captured.length > a.captured.length ? b : a));
    expect(longest.captured).toHaveLength(4);
    expect(longest.path[longest.path.length - 1]).toBe(at(5, 2));
    expect(new Set(longest.captured).size).toBe(4);
  });

  it.each<[string, Pieces, Player, number[]]>([
    ['a red man only up', [[4, 3, RED]], 1, [at(3, 2), at(3, 4)]],
    ['a black man only down', [[3, 2, BLACK]], 2, [at(4, 1), at(4, 3)]],
    ['a king both ways', [[4, 3, RED_KING]], 1, [at(3, 2), at(3, 4), at(5, 2), at(5, 4)]],
    ['a black king both ways', [[4, 3, BLACK_KING]], 2, [at(3, 2), at(3, 4), at(5, 2), at(5, 4)]],
  ])('steps %s', (_, pieces, turn, targets) => {
    const moves = checkersMoves(position(pieces, turn).board, turn);
    expect(moves.map((m) => m.path[0]).sort((a, b) => a - b)).toEqual(targets);
  });

  it('lets a man capture forwards only', () => {
    const s = position([[4, 3, RED], [5, 4, BLACK]]);
    expect(checkersMoves(s.board, 1).every((m) => m.captured.length === 0)).toBe(true);
  });

  it.each<[string, Pieces, Player, number, number, Square]>([
    ['red on row 0', [[1, 2, RED], [7, 0, BLACK]], 1, at(1, 2), at(0, 1), RED_KING],
    ['black on row 7', [[6, 3, BLACK], [0, 1, RED]], 2, at(6, 3), at(7, 2), BLACK_KING],
  ])('crowns %s', (_, pieces, turn, from, to, king) => {
    const next = playCheckers(position(pieces, turn), { from, path: [to], captured: [] })!;
    expect(next.board[to]).toBe(king);
  });

  it('ends when the player to move has no piece or no move; the larger count wins', () => {
    const taken = playCheckers(position([[5, 2, RED], [5, 6, RED], [4, 3, BLACK]]), { from: at(5, 2), path: [at(3, 4)], captured: [at(4, 3)] })!;
    expect(taken).toMatchObject({ over: true, lastMover: 1 });
    expect(checkersWinner(taken)).toBe(1);
    expect(checkersFinalScore(taken)).toBe(2);
    // Black's man on (1,0) is hemmed in by red: black cannot move.
    const blocked = position([[1, 0, BLACK], [2, 1, RED], [3, 2, RED], [6, 5, RED]]);
    const end = playCheckers(blocked, { from: at(6, 5), path: [at(5, 4)], captured: [] })!;
    expect(end.over).toBe(true);
    expect(checkersWinner(end)).toBe(1);
    expect(playCheckers(end, { from: at(1, 0), path: [at(2, 1)], captured: [] })).toBeNull();
  });

  it('scores the hot seat with red\'s count only when red made the last move', () => {
    const s = position([[4, 3, BLACK], [6, 1, RED], [0, 7, RED]], 2);
    const blackWins = playCheckers(s, { from: at(4, 3), path: [at(5, 2)], captured: [] })!;
    expect(blackWins.lastMover).toBe(2);
    expect(checkersFinalScore(blackWins)).toBe(0);
  });

  it('calls equal counts a draw', () => {
    expect(checkersWinner({ ...position([[0, 1, BLACK], [7, 0, RED]]), over: true })).toBe('draw');
  });
});
