// The rules of the quiz played by turns on one device: players, turn order,
// the deck drawn from the built-in pool and the final score.
import { cutChars, shuffled } from './questions';

export const MIN_PLAYERS = 2;
export const MAX_PLAYERS = 6;
export const ROUNDS = 6;
export const NAME_MAX = 20;
export const NEXT_QUESTION_MS = 900;

/** The names played with: each trimmed and cut, a blank one given its default. */
export function playerNames(typed: readonly string[], n: number, defaultName: (i: number) => string): string[] {
  return Array.from({ length: n }, (_, i) => cutChars((typed[i] ?? '').trim(), NAME_MAX) || defaultName(i + 1));
}

/** Who answers at a step (0-based) and in which round (1-based). */
export const turnAt = (step: number, players: number) => ({ round: Math.floor(step / players) + 1, player: step % players });
export const totalSteps = (players: number) => ROUNDS * players;

/** The order of the pool's questions still to ask. */
export interface Deck {
  order: number[];
  pos: number;
}
export const newDeck = (size: number, random: () => number = Math.random): Deck => ({ order: shuffled(Array.from({ length: size }, (_, i) => i), random), pos: 0 });

/** The next question's index in the pool. Once every question was asked the
 *  pool is shuffled again (never starting with the one just asked). */
export function drawFrom(deck: Deck, size: number, random: () => number = Math.random): { index: number; deck: Deck } {
  if (deck.pos < deck.order.length) return { index: deck.order[deck.pos], deck: { order: deck.order, pos: deck.pos + 1 } };
  const last = deck.order[deck.order.length - 1];
  const order = shuffled(Array.from({ length: size }, (_, i) => i), random);
  if (size > 1 && order[0] === last) [order[0], order[order.length - 1]] = [order[order.length - 1], order[0]];
  return { index: order[0], deck: { order, pos: 1 } };
}

/** Player 1's score when player 1 is among the best, else 0. */
export function finalScore(scores: readonly number[]): number {
  if (scores.length === 0) return 0;
  return scores[0] >= Math.max(...scores) ? scores[0] : 0;
}
