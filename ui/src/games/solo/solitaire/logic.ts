// Klondike, drawing one card at a time. Cards move from the waste or a
// column onto a column or a foundation.
import { shuffle, type Rng } from '../shared/types';

export interface Card {
  /** 0 ♠, 1 ♥, 2 ♦, 3 ♣. */
  suit: number;
  /** 1 (ace) to 13 (king). */
  rank: number;
  up: boolean;
}
export interface SolitaireState {
  stock: Card[];
  waste: Card[];
  foundations: Card[][];
  columns: Card[][];
  redealsLeft: number;
  score: number;
}
export type Source = { from: 'waste' } | { from: 'column'; col: number; index: number };
export type Target = { to: 'column'; col: number } | { to: 'foundation'; index: number };

export const SUITS = ['♠', '♥', '♦', '♣'] as const;
export const RANKS = ['', 'A', '2', '3', '4', '5', '6', '7', '8', '9', '10', 'J', 'Q', 'K'] as const;
export const WASTE_TO_COLUMN = 5;
export const TO_FOUNDATION = 10;
export const TURNED_UP = 5;

export const redeals = (tier: number): number => Math.max(0, 4 - tier);
export const isRed = (c: Card): boolean => c.suit === 1 || c.suit === 2;

export function fullDeck(): Card[] {
  const deck: Card[] = [];
  for (let suit = 0; suit < 4; suit++) for (let rank = 1; rank <= 13; rank++) deck.push({ suit, rank, up: false });
  return deck;
}

/** Deals columns of 1 to 7 cards, the last of each face up; the rest is the stock. */
export function deal(deck: readonly Card[], tier: number): SolitaireState {
  const cards = deck.map((c) => ({ ...c, up: false }));
  const columns: Card[][] = [];
  for (let i = 0; i < 7; i++) {
    const col = cards.splice(0, i + 1);
    col[col.length - 1].up = true;
    columns.push(col);
  }
  return { stock: cards, waste: [], foundations: [[], [], [], []], columns, redealsLeft: redeals(tier), score: 0 };
}

export const newSolitaire = (tier: number, rng: Rng): SolitaireState => deal(shuffle(fullDeck(), rng), tier);

/** Turns the stock's top card onto the waste, or puts the waste back when the stock is empty and a redeal is left. */
export function draw(s: SolitaireState): SolitaireState {
  if (s.stock.length) {
    const stock = s.stock.slice();
    const card = { ...stock.pop()!, up: true };
    return { ...s, stock, waste: [...s.waste, card] };
  }
  if (!s.waste.length || s.redealsLeft <= 0) return s;
  return { ...s, stock: s.waste.map((c) => ({ ...c, up: false })).reverse(), waste: [], redealsLeft: s.redealsLeft - 1 };
}

function moving(s: SolitaireState, src: Source): Card[] | null {
  if (src.from === 'waste') return s.waste.length ? [s.waste[s.waste.length - 1]] : null;
  const col = s.columns[src.col];
  if (!col || src.index < 0 || src.index >= col.length || !col[src.index].up) return null;
  return col.slice(src.index);
}

export function canPlace(s: SolitaireState, cards: readonly Card[], target: Target): boolean {
  const first = cards[0];
  if (target.to === 'foundation') {
    const pile = s.foundations[target.index];
    if (!pile || cards.length !== 1) return false;
    const top = pile[pile.length - 1];
    return top ? top.suit === first.suit && first.rank === top.rank + 1 : first.rank === 1;
  }
  const col = s.columns[target.col];
  if (!col) return false;
  const top = col[col.length - 1];
  return top ? top.up && isRed(top) !== isRed(first) && first.rank === top.rank - 1 : first.rank === 13;
}

/** Plays a move, or answers null when the rules refuse it. */
export function move(s: SolitaireState, src: Source, target: Target): SolitaireState | null {
  const cards = moving(s, src);
  if (!cards) return null;
  if (src.from === 'column' && target.to === 'column' && src.col === target.col) return null;
  if (!canPlace(s, cards, target)) return null;
  let gained = 0;
  const columns = s.columns.map((c) => c.slice());
  const foundations = s.foundations.map((f) => f.slice());
  let waste = s.waste;
  if (src.from === 'waste') {
    waste = s.waste.slice(0, -1);
    if (target.to === 'column') gained += WASTE_TO_COLUMN;
  } else {
    const col = columns[src.col].slice(0, src.index);
    const top = col[col.length - 1];
    if (top && !top.up) {
      col[col.length - 1] = { ...top, up: true };
      gained += TURNED_UP;
    }
    columns[src.col] = col;
  }
  if (target.to === 'foundation') {
    foundations[target.index].push(cards[0]);
    gained += TO_FOUNDATION;
  } else columns[target.col].push(...cards);
  return { ...s, columns, foundations, waste, score: Math.max(0, s.score + gained) };
}

export const isWon = (s: SolitaireState): boolean => s.foundations.reduce((n, f) => n + f.length, 0) === 52;

export const cardLabel = (c: Card): string => `${RANKS[c.rank]}${SUITS[c.suit]}`;
