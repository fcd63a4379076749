import { describe, expect, it } from 'vitest';
import { rushState, type RushPlayer, type RushState } from '../../api';
import { rushStateRecord } from '../testRecords';
import { clock, isBorder, rushDrawn, rushOutcome, rushRanking } from './draw';

const player = (seat: number, o: Partial<RushPlayer> = {}): RushPlayer => ({
  seat, userId: seat + 10, pseudo: `r${seat}`, avatarUrl: null, x: 1, y: 1, connected: true, score: 0, carried: 0, revealed: false, ...o,
});
const state = (players: RushPlayer[], o: Partial<RushState> = {}): RushState => ({ ...rushState(rushStateRecord()), players, mySeat: 0, ...o });

describe('energy race', () => {
  it('reads the idle 19 × 15 arena', () => {
    expect(rushState(rushStateRecord())).toMatchObject({ width: 19, height: 15, mySeat: -1, phase: 'collecte', remainingSecs: 420, winnerSeat: null, finished: false });
  });

  it.each([
    [420, '7:00'], [409, '6:49'], [61, '1:01'], [5, '0:05'], [0, '0:00'], [-3, '0:00'],
  ])('shows %i s left as %s', (secs, text) => {
    expect(clock(secs)).toBe(text);
  });

  it.each([
    [0, 7, true], [18, 7, true], [9, 0, true], [9, 14, true], [1, 1, false], [17, 13, false],
  ])('cell (%i, %i) is a wall: %s', (x, y, wall) => {
    expect(isBorder(x, y, 19, 15)).toBe(wall);
  });

  it('ranks by score, and by carried energy only once the race is over', () => {
    const players = [player(0, { score: 7 }), player(1, { score: 2, carried: 1 }), player(2, { score: 7, carried: 3 }), player(3, { carried: 4 })];
    expect(rushRanking(state(players)).map((p) => p.seat)).toEqual([0, 2, 1, 3]);
    expect(rushRanking(state(players, { finished: true })).map((p) => p.seat)).toEqual([2, 0, 1, 3]);
  });

  it.each([
    { name: 'running', o: { winnerSeat: 1 }, outcome: null },
    { name: 'the own win', o: { finished: true, winnerSeat: 0 }, outcome: { kind: 'win', score: 4 } },
    { name: "another's win", o: { finished: true, winnerSeat: 1 }, outcome: { kind: 'winner', pseudo: 'r1', score: 6 } },
    { name: 'no winner', o: { finished: true, winnerSeat: null }, outcome: { kind: 'draw' } },
    { name: 'a winner seat nobody holds', o: { finished: true, winnerSeat: 5 }, outcome: { kind: 'draw' } },
  ])('outcome when $name', ({ o, outcome }) => {
    expect(rushOutcome(state([player(0, { score: 4 }), player(1, { score: 6 })], o))).toEqual(outcome);
  });

  it('marks the own cell on the canvas', () => {
    expect(rushDrawn(state([player(0, { x: 4, y: 9 }), player(1)]))).toMatchObject({ players: 2, me: '4,9', positions: expect.stringMatching(/^0:4,9;1:-?\d+,-?\d+$/) });
    expect(rushDrawn(state([player(1)]))).toMatchObject({ players: 1, me: '' });
  });
});
