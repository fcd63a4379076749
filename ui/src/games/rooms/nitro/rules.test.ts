import { describe, expect, it } from 'vitest';
import { nitroState, type NitroCar, type NitroState } from '../../api';
import { nitroStateRecord } from '../testRecords';
import { carSize, nitroDrawn, nitroResult, placeOf, raceOrder, roadEdges, trackScale } from './draw';
import { kartInput, kartToSend, type KartKey } from './input';

describe('kart controls', () => {
  it.each([
    { held: [], pair: [0, 0] },
    { held: ['up'], pair: [1, 0] },
    { held: ['down', 'left'], pair: [-1, -1] },
    { held: ['up', 'down', 'left', 'right'], pair: [1, 1] },
    { held: ['right'], pair: [0, 1] },
  ] as { held: KartKey[]; pair: [number, number] }[])('held $held gives $pair', ({ held, pair }) => {
    expect(kartInput(new Set(held))).toEqual({ accel: pair[0], steer: pair[1] });
  });

  it('sends a pair only when it differs from the last one sent', () => {
    const ticks: { accel: number; steer: number }[] = [
      { accel: 0, steer: 0 }, { accel: 1, steer: 0 }, { accel: 1, steer: 0 }, { accel: 1, steer: 0 }, { accel: 1, steer: -1 },
      { accel: 1, steer: 0 }, { accel: 0, steer: 0 },
    ];
    let last = { accel: 0, steer: 0 };
    const sent = ticks.flatMap((pair) => {
      const next = kartToSend(pair, last);
      if (!next) return [];
      last = next;
      return [`${next.accel},${next.steer}`];
    });
    expect(sent).toEqual(['1,0', '1,-1', '1,0', '0,0']);
  });
});

const car = (seat: number, o: Partial<NitroCar> = {}): NitroCar => ({
  seat, userId: seat + 10, pseudo: `c${seat}`, avatarUrl: null, x: 800, y: 741.5, angle: Math.PI, speed: 0, lap: 0, nextCp: 0,
  finished: false, rank: 0, ...o,
});
const race = (cars: NitroCar[], o: Partial<NitroState> = {}): NitroState => ({ ...nitroState(nitroStateRecord()), cars, mySeat: 0, ...o });

describe('kart race layout', () => {
  it('reads the standard track (a countdown that could not be written as 0), and scales it into 640 × 400', () => {
    const s = nitroState(nitroStateRecord({ countdown: null }));
    expect(s.track).toMatchObject({ width: 1600, height: 1000, radius: 360, roadHalf: 130, margin: 200, laps: 3, startX: 800, startY: 800 });
    expect([s.mySeat, s.countdown, s.finished, s.cars]).toEqual([-1, 0, false, []]);
    expect(trackScale(s.track)).toBe(0.4);
    expect(trackScale({ ...s.track, width: 3200 })).toBe(0.2);
    expect(trackScale({ ...s.track, width: 0 })).toBe(1);
    expect([carSize(0.4), carSize(0.2)]).toEqual([28 * 0.4, 9]);
  });

  it('the road runs road_half either side of the centre line', () => {
    const { outer, inner } = roadEdges(nitroState(nitroStateRecord()).track);
    expect(outer).toEqual({ x: 70, y: 70, w: 1460, h: 860, r: 490 });
    expect(inner).toEqual({ x: 330, y: 330, w: 940, h: 340, r: 230 });
    expect(roadEdges({ ...nitroState(nitroStateRecord()).track, radius: 100 }).inner.r).toBe(2);
  });

  it('orders the ranked cars first, then the unranked by progress, ties by seat', () => {
    const cars = [car(0, { lap: 1, nextCp: 2 }), car(1, { rank: 2, finished: true }), car(2, { lap: 1, nextCp: 3 }), car(3, { rank: 1, finished: true }), car(4, { lap: 1, nextCp: 2 })];
    expect(raceOrder(cars).map((c) => c.seat)).toEqual([3, 1, 2, 0, 4]);
    expect(placeOf(race(cars, { mySeat: 2 }))).toBe(3);
    expect(placeOf(race(cars, { mySeat: -1 }))).toBe(0);
  });

  it.each([
    { name: 'the winner', mySeat: 1, headline: { kind: 'win' }, gems: 5 },
    { name: 'the second', mySeat: 0, headline: { kind: 'place', place: 2 }, gems: 3 },
    { name: 'the sixth', mySeat: 5, headline: { kind: 'place', place: 6 }, gems: 0 },
    { name: 'a watcher without a car', mySeat: -1, headline: { kind: 'over' }, gems: 0 },
  ])('ends for $name', ({ mySeat, headline, gems }) => {
    const ranks = [2, 1, 4, 3, 5, 6];
    const s = race(ranks.map((rank, seat) => car(seat, { rank, finished: true })), { mySeat, finished: true });
    const result = nitroResult(s);
    expect(result?.headline).toEqual(headline);
    expect(result?.gems).toBe(gems);
    expect(result?.podium.map((c) => c.seat)).toEqual([1, 0, 3, 2, 4]);
  });

  it('has no result while the race runs, and marks the own car on the canvas', () => {
    const s = race([car(0, { x: 812.6, y: 741.5, lap: 2 }), car(1)]);
    expect(nitroResult(s)).toBeNull();
    expect(nitroDrawn(s)).toMatchObject({ cars: 2, me: '813,742', lap: '2', positions: expect.stringMatching(/^0:813,742;1:-?\d+,-?\d+$/) });
    expect(nitroDrawn(null)).toEqual({ cars: 0, me: '', lap: '', positions: '' });
  });
});
