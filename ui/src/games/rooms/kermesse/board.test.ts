import { describe, expect, it } from 'vitest';
import { kermesseState, type KermessePlayer } from '../../api';
import type { KermesseState as KermesseStateRecord } from '../../../generated/games.records';
import { kermessePlayerRecord, kermesseRoomRecord, kermesseStateRecord } from '../testRecords';
import { boardSize, cellPosition, finalRanking, isMyTurn, shownRound, sideOf, turnButton } from './board';

describe('board ring', () => {
  it.each([
    [0, 0, 0], [3, 180, 0], [6, 360, 0], [7, 360, 60], [9, 360, 180], [12, 360, 360], [15, 180, 360], [18, 0, 360], [21, 0, 180], [23, 0, 60],
    [24, 0, 0], [-1, 0, 60],
  ])('places cell %i of 24 at (%i, %i)', (i, x, y) => {
    expect(cellPosition(i, 24)).toEqual({ x, y });
  });

  it('24 cells take 7 a side, 414 pixels, every cell in its own place on the border', () => {
    expect([sideOf(24), boardSize(24)]).toEqual([7, 414]);
    const places = Array.from({ length: 24 }, (_, i) => cellPosition(i, 24));
    expect(new Set(places.map((p) => `${p.x},${p.y}`)).size).toBe(24);
    expect(places.every((p) => p.x === 0 || p.y === 0 || p.x === 360 || p.y === 360)).toBe(true);
  });

  it('spreads a count that does not fill the sides evenly', () => {
    expect(sideOf(10)).toBe(4);
    expect(cellPosition(5, 10)).toEqual({ x: 180, y: 180 });
    expect(cellPosition(0, 0)).toEqual({ x: 0, y: 0 });
  });
});

const player = (seat: number, stars: number, coins: number): KermessePlayer => ({ seat, userId: seat + 10, pseudo: `k${seat}`, avatarUrl: null, position: 0, coins, stars });

describe('final ranking', () => {
  it('puts more stars first, then more coins, then the lower seat', () => {
    const ranked = finalRanking([player(0, 1, 4), player(1, 2, 0), player(2, 1, 9), player(3, 1, 4)]);
    expect(ranked.map((p) => p.seat)).toEqual([1, 2, 0, 3]);
  });
});

describe('turn', () => {
  const state = (o: Partial<KermesseStateRecord>) => kermesseState(kermesseStateRecord({
    room: kermesseRoomRecord({ id: 5, status: 'playing' }), status: 'playing', round: 3, max_rounds: 10, current_turn_seat: 1, my_seat: 0,
    players: [kermessePlayerRecord(0, { pseudo: 'Ana' }), kermessePlayerRecord(1, { pseudo: 'Bob' })], ...o,
  }));
  it.each([
    { name: 'the own turn', o: { current_turn_seat: 0 }, mine: true, text: ['rooms.kermesse.roll', undefined] },
    { name: "another's turn", o: {}, mine: false, text: ['rooms.kermesse.turnOf', { pseudo: 'Bob' }] },
    { name: 'a finished game', o: { current_turn_seat: 0, status: 'done' }, mine: false, text: ['rooms.kermesse.turnOf', { pseudo: 'Ana' }] },
    { name: 'a room closed by its host', o: { current_turn_seat: 0, room: kermesseRoomRecord({ id: 5, status: 'done' }) }, mine: false, text: ['rooms.kermesse.turnOf', { pseudo: 'Ana' }] },
    { name: 'an unseated member', o: { current_turn_seat: -1, my_seat: -1 }, mine: false, text: ['rooms.kermesse.turnOf', { pseudo: '…' }] },
  ])('$name', ({ o, mine, text }) => {
    const s = state(o);
    expect(isMyTurn(s)).toBe(mine);
    const b = turnButton(s);
    expect([b.key, b.values]).toEqual(text);
  });

  it('shows the round capped at the last one', () => {
    expect([shownRound(state({})), shownRound(state({ round: 11 }))]).toEqual([3, 10]);
  });
});
