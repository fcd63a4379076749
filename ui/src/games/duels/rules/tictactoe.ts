// Tic-tac-toe on a 3 × 3 board, cells 0–8 row by row. X starts; three in a
// line wins, a full board without a line is a draw.
export type Mark = 'X' | 'O';
export type Cell = Mark | null;
export type TttOutcome = Mark | 'draw' | null;

export interface TttState {
  board: Cell[];
  turn: Mark;
}

export const TTT_LINES: readonly (readonly [number, number, number])[] = [
  [0, 1, 2], [3, 4, 5], [6, 7, 8],
  [0, 3, 6], [1, 4, 7], [2, 5, 8],
  [0, 4, 8], [2, 4, 6],
];

export const newTtt = (): TttState => ({ board: Array<Cell>(9).fill(null), turn: 'X' });

/** The line that wins, if any. */
export function tttLine(board: readonly Cell[]): readonly number[] | null {
  for (const line of TTT_LINES) {
    const [a, b, c] = line;
    if (board[a] && board[a] === board[b] && board[a] === board[c]) return line;
  }
  return null;
}

export function tttOutcome(board: readonly Cell[]): TttOutcome {
  const line = tttLine(board);
  if (line) return board[line[0]] as Mark;
  return board.every((c) => c !== null) ? 'draw' : null;
}

/** The state after the player to move marks cell `i`, or null when that move is not allowed. */
export function playTtt(state: TttState, i: number): TttState | null {
  if (!Number.isInteger(i) || i < 0 || i > 8 || state.board[i] !== null || tttOutcome(state.board) !== null) return null;
  const board = state.board.slice();
  board[i] = state.turn;
  return { board, turn: state.turn === 'X' ? 'O' : 'X' };
}

/** The hot-seat score: X wins 100, a draw 50, O wins 0. */
export const tttHotSeatScore = (o: TttOutcome): number => (o === 'X' ? 100 : o === 'draw' ? 50 : 0);
