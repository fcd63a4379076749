// Reversi on an 8 × 8 board, cells r * 8 + c. Black (1) starts; a move must
// outflank at least one line of opposing discs and flips every such line.
// When the opponent has no move the same player plays again; when neither
// has one the game is over and the larger count wins.
export type Disc = 0 | 1 | 2;
export const BLACK = 1;
export const WHITE = 2;
export type Side = typeof BLACK | typeof WHITE;

export interface ReversiState {
  board: Disc[];
  turn: Side;
  over: boolean;
}

const DIRS = [[-1, -1], [-1, 0], [-1, 1], [0, -1], [0, 1], [1, -1], [1, 0], [1, 1]] as const;
export const other = (s: Side): Side => (s === BLACK ? WHITE : BLACK);

export function newReversi(): ReversiState {
  const board = Array<Disc>(64).fill(0);
  board[3 * 8 + 3] = WHITE;
  board[4 * 8 + 4] = WHITE;
  board[3 * 8 + 4] = BLACK;
  board[4 * 8 + 3] = BLACK;
  return { board, turn: BLACK, over: false };
}

/** The discs `side` would flip by playing at `i` (none: not a legal move). */
export function flipsAt(board: readonly Disc[], side: Side, i: number): number[] {
  if (board[i] !== 0) return [];
  const r0 = Math.floor(i / 8);
  const c0 = i % 8;
  const out: number[] = [];
  for (const [dr, dc] of DIRS) {
    const line: number[] = [];
    let r = r0 + dr;
    let c = c0 + dc;
    while (r >= 0 && r < 8 && c >= 0 && c < 8 && board[r * 8 + c] === other(side)) {
      line.push(r * 8 + c);
      r += dr;
      c += dc;
    }
    if (line.length && r >= 0 && r < 8 && c >= 0 && c < 8 && board[r * 8 + c] === side) out.push(...line);
  }
  return out;
}

export function reversiMoves(board: readonly Disc[], side: Side): number[] {
  const out: number[] = [];
  for (let i = 0; i < 64; i++) if (flipsAt(board, side, i).length) out.push(i);
  return out;
}

export const countDiscs = (board: readonly Disc[], side: Side) => board.reduce<number>((n, d) => n + (d === side ? 1 : 0), 0);

/** The state after the player to move plays at `i`, or null when it is not a legal move. */
export function playReversi(state: ReversiState, i: number): ReversiState | null {
  if (state.over || !Number.isInteger(i) || i < 0 || i > 63) return null;
  const flips = flipsAt(state.board, state.turn, i);
  if (!flips.length) return null;
  const board = state.board.slice();
  board[i] = state.turn;
  for (const f of flips) board[f] = state.turn;
  const next = other(state.turn);
  if (reversiMoves(board, next).length) return { board, turn: next, over: false };
  if (reversiMoves(board, state.turn).length) return { board, turn: state.turn, over: false };
  return { board, turn: next, over: true };
}

/** The winner once the game is over: a side, 'draw', or null while it runs. */
export function reversiWinner(state: ReversiState): Side | 'draw' | null {
  if (!state.over) return null;
  const b = countDiscs(state.board, BLACK);
  const w = countDiscs(state.board, WHITE);
  return b > w ? BLACK : w > b ? WHITE : 'draw';
}

/** The hot-seat final score: the black count when black wins, else 0. */
export const reversiFinalScore = (state: ReversiState) => (reversiWinner(state) === BLACK ? countDiscs(state.board, BLACK) : 0);
