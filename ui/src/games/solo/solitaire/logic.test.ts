import { describe, expect, it } from 'vitest';
import { deal, draw, fullDeck, isWon, move, newSolitaire, redeals, type Card, type SolitaireState, type Source, type Target } from './logic';

const c = (rank: number, suit: number, up = true): Card => ({ rank, suit, up });
const S = 0;
const H = 1;
const D = 2;
const C = 3;
/** A table with only what a case needs. */
const table = (over: Partial<SolitaireState>): SolitaireState => ({ stock: [], waste: [], foundations: [[], [], [], []], columns: [[], [], [], [], [], [], []], redealsLeft: 3, score: 0, ...over });

describe('solitaire', () => {
  it('deals 1 to 7 cards a column, the last face up, 24 left in the stock', () => {
    const s = newSolitaire(1, Math.random);
    expect(s.columns.map((col) => col.length)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    for (const col of s.columns) expect(col.map((k) => k.up)).toEqual(col.map((_, i) => i === col.length - 1));
    expect(s.stock).toHaveLength(24);
    expect(new Set([...s.stock, ...s.columns.flat()].map((k) => `${k.rank}${k.suit}`)).size).toBe(52);
  });

  it.each<[number, number]>([
    [1, 3],
    [2, 2],
    [3, 1],
    [4, 0],
    [7, 0],
  ])('tier %i allows %i redeals', (tier, n) => {
    expect(redeals(tier)).toBe(n);
    expect(deal(fullDeck(), tier).redealsLeft).toBe(n);
  });

  it('draws one card at a time, then puts the waste back in order while redeals are left', () => {
    let s = table({ stock: [c(1, S, false), c(2, S, false)], redealsLeft: 1 });
    s = draw(draw(s));
    expect(s.waste.map((k) => [k.rank, k.up])).toEqual([
      [2, true],
      [1, true],
    ]);
    s = draw(s);
    expect(s.stock.map((k) => [k.rank, k.up])).toEqual([
      [1, false],
      [2, false],
    ]);
    expect(s.redealsLeft).toBe(0);
    const again = draw(draw(draw(s)));
    // No redeal left (tier 4 and above from the start): the empty stock does nothing.
    expect(draw(again)).toBe(again);
    expect(again.waste).toHaveLength(2);
  });

  const cases: [string, SolitaireState, Source, Target, number | null][] = [
    ['a red 9 from the waste onto a black 10', table({ waste: [c(9, H)], columns: [[c(10, S)], [], [], [], [], [], []] }), { from: 'waste' }, { to: 'column', col: 0 }, 5],
    ['a red 9 onto a red 10', table({ waste: [c(9, H)], columns: [[c(10, D)], [], [], [], [], [], []] }), { from: 'waste' }, { to: 'column', col: 0 }, null],
    ['an 8 onto a 10', table({ waste: [c(8, H)], columns: [[c(10, S)], [], [], [], [], [], []] }), { from: 'waste' }, { to: 'column', col: 0 }, null],
    ['a king onto an empty column', table({ waste: [c(13, C)] }), { from: 'waste' }, { to: 'column', col: 3 }, 5],
    ['a queen onto an empty column', table({ waste: [c(12, C)] }), { from: 'waste' }, { to: 'column', col: 3 }, null],
    ['an ace onto an empty foundation', table({ waste: [c(1, D)] }), { from: 'waste' }, { to: 'foundation', index: 2 }, 10],
    ['a 2 onto its ace', table({ waste: [c(2, D)], foundations: [[], [c(1, D)], [], []] }), { from: 'waste' }, { to: 'foundation', index: 1 }, 10],
    ['a 2 onto an ace of another suit', table({ waste: [c(2, D)], foundations: [[], [c(1, H)], [], []] }), { from: 'waste' }, { to: 'foundation', index: 1 }, null],
    ['a 2 onto an empty foundation', table({ waste: [c(2, D)] }), { from: 'waste' }, { to: 'foundation', index: 0 }, null],
    ['two cards onto a foundation', table({ columns: [[c(2, S), c(1, H)], [], [], [], [], [], []], foundations: [[c(1, S)], [], [], []] }), { from: 'column', col: 0, index: 0 }, { to: 'foundation', index: 0 }, null],
    ['a column card that turns the one below', table({ columns: [[c(5, C, false), c(9, H)], [c(10, S)], [], [], [], [], []] }), { from: 'column', col: 0, index: 1 }, { to: 'column', col: 1 }, 5],
    ['a column card to a foundation turning the one below', table({ columns: [[c(5, C, false), c(1, H)], [], [], [], [], [], []] }), { from: 'column', col: 0, index: 1 }, { to: 'foundation', index: 0 }, 15],
    ['a run of face-up cards', table({ columns: [[c(9, H), c(8, S)], [c(10, C)], [], [], [], [], []] }), { from: 'column', col: 0, index: 0 }, { to: 'column', col: 1 }, 0],
    ['a face-down card', table({ columns: [[c(9, H, false), c(8, S)], [c(10, C)], [], [], [], [], []] }), { from: 'column', col: 0, index: 0 }, { to: 'column', col: 1 }, null],
    ['an empty waste', table({}), { from: 'waste' }, { to: 'column', col: 0 }, null],
  ];
  it.each(cases)('%s', (_name, s, src, target, gained) => {
    const next = move(s, src, target);
    if (gained === null) expect(next).toBeNull();
    else expect(next!.score - s.score).toBe(gained);
  });

  it('moves the whole run and turns the new top card up', () => {
    const s = table({ columns: [[c(4, D, false), c(9, H), c(8, S)], [c(10, C)], [], [], [], [], []] });
    const next = move(s, { from: 'column', col: 0, index: 1 }, { to: 'column', col: 1 })!;
    expect(next.columns[0]).toEqual([c(4, D, true)]);
    expect(next.columns[1].map((k) => k.rank)).toEqual([10, 9, 8]);
  });

  it('is won with the 52 cards on the foundations', () => {
    const piles = [S, H, D, C].map((suit) => Array.from({ length: 13 }, (_, i) => c(i + 1, suit)));
    expect(isWon(table({ foundations: piles }))).toBe(true);
    const short = piles.map((p, i) => (i === 3 ? p.slice(0, 12) : p));
    expect(isWon(table({ foundations: short, waste: [c(13, C)] }))).toBe(false);
    expect(move(table({ foundations: short, waste: [c(13, C)] }), { from: 'waste' }, { to: 'foundation', index: 3 })!.foundations[3]).toHaveLength(13);
  });
});
