import { describe, expect, it } from 'vitest';
import { drawFrom, finalScore, newDeck, playerNames, totalSteps, turnAt, type Deck } from './hotSeat';

describe('players', () => {
  it('trims, cuts to 20 characters and fills blanks with the default', () => {
    expect(playerNames(['  Léa ', '', '🎮'.repeat(25)], 4, (n) => `Joueur ${n}`)).toEqual(['Léa', 'Joueur 2', '🎮'.repeat(20), 'Joueur 4']);
  });

  it('turns go round the players, six rounds', () => {
    expect(totalSteps(3)).toBe(18);
    expect([0, 2, 3, 17].map((s) => turnAt(s, 3))).toEqual([{ round: 1, player: 0 }, { round: 1, player: 2 }, { round: 2, player: 0 }, { round: 6, player: 2 }]);
  });
});

describe('the deck', () => {
  it('asks every question once, then reshuffles and goes on without asking the last one twice in a row', () => {
    let deck: Deck = newDeck(20);
    const seen: number[] = [];
    // Six players, six rounds: 36 questions from a pool of 20.
    for (let i = 0; i < totalSteps(6); i++) {
      const next = drawFrom(deck, 20);
      seen.push(next.index);
      deck = next.deck;
    }
    expect(new Set(seen.slice(0, 20)).size).toBe(20);
    expect(new Set(seen.slice(20)).size).toBe(16);
    expect(seen[20]).not.toBe(seen[19]);
  });

  it('moves the question just asked away from the head of the new order', () => {
    // A draw that leaves the order as it is puts question 0, just asked, first again.
    const next = drawFrom({ order: [2, 1, 0], pos: 3 }, 3, () => 0.999);
    expect(next.index).toBe(2);
    expect(next.deck).toEqual({ order: [2, 1, 0], pos: 1 });
  });
});

describe('final score', () => {
  it.each<[number[], number]>([
    [[4, 2], 4],
    [[3, 3, 1], 3],
    [[2, 5], 0],
    [[0, 0], 0],
    [[], 0],
  ])('%j gives %i', (scores, want) => expect(finalScore(scores)).toBe(want));
});
