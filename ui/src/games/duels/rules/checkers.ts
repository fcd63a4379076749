// Checkers ("Dames") on an 8 × 8 board, cells r * 8 + c, pieces on the
// squares where r + c is odd. Player 1 (red) holds rows 5–7 and moves up,
// player 2 (black) rows 0–2 and moves down; kings move both ways. Moves are
// single diagonal steps; a capture jumps an adjacent opposing piece onto the
// empty square behind it and goes on from the landing square while it can
// (a piece taken in the chain is not taken again). Only complete chains are
// offered, and when any capture exists only captures may be played. A man
// reaching the far row is crowned.
export type Player = 1 | 2;
/** 0 empty, 1 red man, 2 black man, 3 red king, 4 black king. */
export type Square = 0 | 1 | 2 | 3 | 4;

export interface CheckersState {
  board: Square[];
  turn: Player;
  over: boolean;
  /** Who played the last move (null before the first). */
  lastMover: Player | null;
}

export interface CheckersMove {
  from: number;
  /** The landing squares in order: one for a plain step, one per jump for a capture. */
  path: number[];
  captured: number[];
}

export const ownerOf = (s: Square): Player | null => (s === 0 ? null : s === 1 || s === 3 ? 1 : 2);
export const isKing = (s: Square) => s === 3 || s === 4;
export const playable = (r: number, c: number) => (r + c) % 2 === 1;

export function newCheckers(): CheckersState {
  const board = Array<Square>(64).fill(0);
  for (let r = 0; r < 8; r++) {
    for (let c = 0; c < 8; c++) {
      if (!playable(r, c)) continue;
      if (r <= 2) board[r * 8 + c] = 2;
      else if (r >= 5) board[r * 8 + c] = 1;
    }
  }
  return { board, turn: 1, over: false, lastMover: null };
}

function directions(s: Square): [number, number][] {
  if (isKing(s)) return [[-1, -1], [-1, 1], [1, -1], [1, 1]];
  return ownerOf(s) === 1 ? [[-1, -1], [-1, 1]] : [[1, -1], [1, 1]];
}

const inside = (r: number, c: number) => r >= 0 && r < 8 && c >= 0 && c < 8;

/** Every complete capture chain of the piece on `from`. */
function chainsFrom(board: readonly Square[], from: number): CheckersMove[] {
  const piece = board[from];
  const me = ownerOf(piece);
  const out: CheckersMove[] = [];
  // The moving piece leaves its square for the whole chain; taken pieces stay
  // on the board until the move is played, so they block landings and cannot
  // be jumped twice.
  const walk = (at: number, path: number[], captured: number[]) => {
    const r = Math.floor(at / 8);
    const c = at % 8;
    let extended = false;
    for (const [dr, dc] of directions(piece)) {
      const mr = r + dr;
      const mc = c + dc;
      const lr = r + 2 * dr;
      const lc = c + 2 * dc;
      if (!inside(lr, lc)) continue;
      const mid = mr * 8 + mc;
      const land = lr * 8 + lc;
      const victim = ownerOf(board[mid]);
      if (victim === null || victim === me || captured.includes(mid)) continue;
      if (land !== from && board[land] !== 0) continue;
      extended = true;
      walk(land, [...path, land], [...captured, mid]);
    }
    if (!extended && captured.length) out.push({ from, path, captured });
  };
  walk(from, [], []);
  return out;
}

function stepsFrom(board: readonly Square[], from: number): CheckersMove[] {
  const r = Math.floor(from / 8);
  const c = from % 8;
  const out: CheckersMove[] = [];
  for (const [dr, dc] of directions(board[from])) {
    if (inside(r + dr, c + dc) && board[(r + dr) * 8 + c + dc] === 0) out.push({ from, path: [(r + dr) * 8 + c + dc], captured: [] });
  }
  return out;
}

/** The moves of `player`: only capture chains when one exists. */
export function checkersMoves(board: readonly Square[], player: Player): CheckersMove[] {
  const captures: CheckersMove[] = [];
  const steps: CheckersMove[] = [];
  for (let i = 0; i < 64; i++) {
    if (ownerOf(board[i]) !== player) continue;
    captures.push(...chainsFrom(board, i));
    if (!captures.length) steps.push(...stepsFrom(board, i));
  }
  return captures.length ? captures : steps;
}

export const countPieces = (board: readonly Square[], player: Player) => board.reduce<number>((n, s) => n + (ownerOf(s) === player ? 1 : 0), 0);

const sameMove = (a: CheckersMove, b: CheckersMove) => a.from === b.from && a.path.length === b.path.length && a.path.every((p, i) => p === b.path[i]);

/** The state after `move`, or null when it is not one of the moves offered. */
export function playCheckers(state: CheckersState, move: CheckersMove): CheckersState | null {
  if (state.over) return null;
  const legal = checkersMoves(state.board, state.turn).find((m) => sameMove(m, move));
  if (!legal) return null;
  const board = state.board.slice();
  let piece = board[legal.from];
  board[legal.from] = 0;
  for (const c of legal.captured) board[c] = 0;
  const to = legal.path[legal.path.length - 1];
  const row = Math.floor(to / 8);
  if (piece === 1 && row === 0) piece = 3;
  if (piece === 2 && row === 7) piece = 4;
  board[to] = piece;
  const next: Player = state.turn === 1 ? 2 : 1;
  const over = countPieces(board, next) === 0 || checkersMoves(board, next).length === 0;
  return { board, turn: next, over, lastMover: state.turn };
}

/** The winner once over: the larger piece count, or 'draw' on equal counts. */
export function checkersWinner(state: CheckersState): Player | 'draw' | null {
  if (!state.over) return null;
  const red = countPieces(state.board, 1);
  const black = countPieces(state.board, 2);
  return red > black ? 1 : black > red ? 2 : 'draw';
}

/** The hot-seat final score: the red count when red made the last move, else 0. */
export const checkersFinalScore = (state: CheckersState) => (state.lastMover === 1 ? countPieces(state.board, 1) : 0);
