// The board game's layout and reading of its state: the cells on a square
// ring, whose turn it is, and the final ranking.
import type { KermessePlayer, KermesseState } from '../../api';

export const CELL = 54;
export const GAP = 6;

export interface CellKindInfo { emoji: string; text: string; colour: string }
/** Each kind's emoji, text keys (label and hint under `rooms.kermesse.cells`)
 *  and translucent colour. */
export const CELL_KINDS: Readonly<Record<string, CellKindInfo>> = {
  start: { emoji: '🏁', text: 'start', colour: 'rgba(72, 187, 120, 0.35)' },
  coin_plus: { emoji: '🪙', text: 'coin_plus', colour: 'rgba(236, 201, 75, 0.35)' },
  coin_minus: { emoji: '💸', text: 'coin_minus', colour: 'rgba(245, 101, 101, 0.35)' },
  star: { emoji: '⭐', text: 'star', colour: 'rgba(159, 122, 234, 0.4)' },
  event: { emoji: '🎪', text: 'event', colour: 'rgba(66, 153, 225, 0.35)' },
};
export const cellKind = (kind: string): CellKindInfo => CELL_KINDS[kind] ?? { emoji: '·', text: '', colour: 'rgba(160, 174, 192, 0.25)' };

/** Cells on each side of the ring of `n` cells (corners counted twice). */
export const sideOf = (n: number) => Math.ceil(n / 4) + 1;

/** The board's width and height in pixels. */
export const boardSize = (n: number) => {
  const s = sideOf(n);
  return s * CELL + (s - 1) * GAP;
};

/** The top-left corner of cell `i` of `n`: it sits (i mod n) / n of the way
 *  round the ring, from the top-left corner rightwards along the top, down
 *  the right side, leftwards along the bottom and up the left side. */
export function cellPosition(i: number, n: number): { x: number; y: number } {
  if (n <= 0) return { x: 0, y: 0 };
  const s = sideOf(n);
  const edge = s - 1;
  const f = ((((i % n) + n) % n) / n) * 4 * edge;
  let col: number;
  let row: number;
  if (f < edge) [col, row] = [f, 0];
  else if (f < 2 * edge) [col, row] = [edge, f - edge];
  else if (f < 3 * edge) [col, row] = [3 * edge - f, edge];
  else [col, row] = [0, 4 * edge - f];
  const step = CELL + GAP;
  return { x: col * step, y: row * step };
}

export const isMyTurn = (s: KermesseState) => s.status === 'playing' && s.room.status !== 'done' && s.mySeat >= 0 && s.currentTurnSeat === s.mySeat;

/** The roll button's wording: the own turn, else whose turn it is. */
export function turnButton(s: KermesseState): { key: string; values?: Record<string, unknown> } {
  if (isMyTurn(s)) return { key: 'rooms.kermesse.roll' };
  return { key: 'rooms.kermesse.turnOf', values: { pseudo: s.players.find((p) => p.seat === s.currentTurnSeat)?.pseudo ?? '…' } };
}

/** The round shown in the centre, never past the last one. */
export const shownRound = (s: KermesseState) => (s.maxRounds > 0 ? Math.min(s.round, s.maxRounds) : s.round);

/** Final ranking: more stars first, then more coins, then the lower seat. */
export const finalRanking = (players: readonly KermessePlayer[]): KermessePlayer[] =>
  [...players].sort((a, b) => b.stars - a.stars || b.coins - a.coins || a.seat - b.seat);

/** The gems shown beside the first two of the final ranking. */
export const PRIZES = [5, 2] as const;
