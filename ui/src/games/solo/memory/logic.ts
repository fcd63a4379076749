// Memory: pairs of emoji face down; a move turns two cards.
import { shuffle, type Rng } from '../shared/types';

export const EMOJI = ['🍎', '🚀', '🐙', '🎸', '🌵', '🍩', '🦊', '⚽', '🎲', '🌙', '🐝', '🍄', '🎧', '🦄', '🍉', '🐢', '🔥', '💎'] as const;
export const MATCH_SHOW_MS = 400;
export const MISS_SHOW_MS = 800;

export const pairCount = (tier: number): number => Math.min(18, 4 + 2 * tier);
/** 4 columns up to 12 cards, 5 up to 20, else 6. */
export const columnsFor = (cards: number): number => (cards <= 12 ? 4 : cards <= 20 ? 5 : 6);
export const liveScore = (moves: number): number => Math.max(0, 2000 - 15 * moves);
export const finalScore = (moves: number): number => Math.max(50, 2000 - 15 * moves);

export interface MemoryState {
  cards: string[];
  matched: boolean[];
  /** The cards turned in the current move (0 to 2). */
  open: number[];
  moves: number;
}

export function newMemory(tier: number, rng: Rng): MemoryState {
  const symbols = EMOJI.slice(0, pairCount(tier));
  const cards = shuffle([...symbols, ...symbols], rng);
  return { cards, matched: cards.map(() => false), open: [], moves: 0 };
}

/** Turns a card; the second card of a move counts the move. */
export function flip(s: MemoryState, i: number): MemoryState {
  if (s.open.length >= 2 || s.matched[i] || s.open.includes(i) || i < 0 || i >= s.cards.length) return s;
  const open = [...s.open, i];
  return { ...s, open, moves: open.length === 2 ? s.moves + 1 : s.moves };
}

export const isPairShown = (s: MemoryState): boolean => s.open.length === 2;
export const isMatch = (s: MemoryState): boolean => s.open.length === 2 && s.cards[s.open[0]] === s.cards[s.open[1]];

/** Ends the move shown: a pair stays found, two different cards turn back. */
export function settle(s: MemoryState): MemoryState {
  if (s.open.length < 2) return s;
  if (!isMatch(s)) return { ...s, open: [] };
  const matched = s.matched.slice();
  for (const i of s.open) matched[i] = true;
  return { ...s, matched, open: [] };
}

export const allFound = (s: MemoryState): boolean => s.matched.every(Boolean);
