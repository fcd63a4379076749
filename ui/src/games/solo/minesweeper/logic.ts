// Minesweeper: a 10 × 10 field, mines laid before the first click (which is
// not protected); empty regions open by flood.
import { shuffle, type Rng } from '../shared/types';

export const MS_SIZE = 10;
export const MS_CELLS = MS_SIZE * MS_SIZE;
export const mineCount = (tier: number): number => Math.min(40, 15 + 6 * (tier - 1));

export interface MinesState {
  mines: boolean[];
  revealed: boolean[];
  flagged: boolean[];
  /** 'lost' on a mine, 'won' once every safe cell is open. */
  status: 'playing' | 'lost' | 'won';
}

export function neighbours(i: number): number[] {
  const r = Math.floor(i / MS_SIZE);
  const c = i % MS_SIZE;
  const out: number[] = [];
  for (let dr = -1; dr <= 1; dr++)
    for (let dc = -1; dc <= 1; dc++) {
      if (!dr && !dc) continue;
      const rr = r + dr;
      const cc = c + dc;
      if (rr >= 0 && rr < MS_SIZE && cc >= 0 && cc < MS_SIZE) out.push(rr * MS_SIZE + cc);
    }
  return out;
}

export const adjacentMines = (mines: readonly boolean[], i: number): number => neighbours(i).filter((n) => mines[n]).length;

export function fromMines(mines: boolean[]): MinesState {
  return { mines, revealed: Array<boolean>(MS_CELLS).fill(false), flagged: Array<boolean>(MS_CELLS).fill(false), status: 'playing' };
}

export function newMines(tier: number, rng: Rng): MinesState {
  const at = new Set(shuffle(Array.from({ length: MS_CELLS }, (_, i) => i), rng).slice(0, mineCount(tier)));
  return fromMines(Array.from({ length: MS_CELLS }, (_, i) => at.has(i)));
}

/** Opens a cell: a mine loses; a cell with no mine around opens its region. */
export function reveal(s: MinesState, cell: number): MinesState {
  if (s.status !== 'playing' || s.revealed[cell] || s.flagged[cell]) return s;
  const revealed = s.revealed.slice();
  if (s.mines[cell]) {
    s.mines.forEach((m, i) => m && (revealed[i] = true));
    return { ...s, revealed, status: 'lost' };
  }
  const todo = [cell];
  revealed[cell] = true;
  while (todo.length) {
    const i = todo.pop()!;
    if (adjacentMines(s.mines, i) > 0) continue;
    for (const n of neighbours(i))
      if (!revealed[n] && !s.mines[n] && !s.flagged[n]) {
        revealed[n] = true;
        todo.push(n);
      }
  }
  const won = s.mines.every((m, i) => m || revealed[i]);
  return { ...s, revealed, status: won ? 'won' : 'playing' };
}

export function toggleFlag(s: MinesState, cell: number): MinesState {
  if (s.status !== 'playing' || s.revealed[cell]) return s;
  const flagged = s.flagged.slice();
  flagged[cell] = !flagged[cell];
  return { ...s, flagged };
}

/** floor(open safe cells / safe cells × 1000); 0 once lost. */
export function minesScore(s: MinesState): number {
  if (s.status === 'lost') return 0;
  const safe = s.mines.filter((m) => !m).length;
  if (!safe) return 0;
  const open = s.revealed.filter((r, i) => r && !s.mines[i]).length;
  return Math.floor((open / safe) * 1000);
}
