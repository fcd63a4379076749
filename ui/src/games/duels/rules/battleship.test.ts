import { describe, expect, it } from 'vitest';
import {
  battleOutbox, battleView, canFire, cellName, fireBattle, fireHotSeat, FLEET, newBattleSide, placeFleet, receiveBattle, rematchBattle,
  replayBattle, resultsFor, shipsSunk, type BattleSide, type Fleet, type HotSeatBattle,
} from './battleship';

/** A small seeded generator, so fleets are the same on every run. */
function seeded(seed: number) {
  let x = seed >>> 0 || 1;
  return () => {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    return x / 2 ** 32;
  };
}

// Two fixed fleets: rows 0–4 from column 0 (host) and from column 5 (guest).
const HOST_FLEET: Fleet = [[0, 1, 2, 3, 4], [10, 11, 12, 13], [20, 21, 22], [30, 31, 32], [40, 41]];
const GUEST_FLEET: Fleet = [[5, 6, 7, 8, 9], [15, 16, 17, 18], [25, 26, 27], [35, 36, 37], [45, 46]];
const side = (role: 'host' | 'guest', fleet: Fleet): BattleSide => ({ role, fleet, shots: [], rematch: 0, seq: 0, opp: null });
/** One relay exchange: each side reads what the other pushed last. */
const exchange = (a: BattleSide, b: BattleSide): [BattleSide, BattleSide] => {
  const fromA = battleOutbox(a);
  const fromB = battleOutbox(b);
  return [receiveBattle(a, fromB), receiveBattle(b, fromA)];
};

describe('battleship fleet', () => {
  it('places ships of 5, 4, 3, 3, 2 in straight lines without overlap, both ways', () => {
    const seen = new Set<string>();
    for (let seed = 1; seed <= 50; seed++) {
      const fleet = placeFleet(seeded(seed));
      expect(fleet.map((s) => s.length)).toEqual([...FLEET]);
      expect(new Set(fleet.flat()).size).toBe(17);
      for (const ship of fleet) {
        const horizontal = ship.every((c) => Math.floor(c / 10) === Math.floor(ship[0] / 10));
        const step = horizontal ? 1 : 10;
        ship.forEach((c, k) => expect(c).toBe(ship[0] + k * step));
        expect(ship.every((c) => c >= 0 && c < 100)).toBe(true);
        seen.add(horizontal ? 'h' : 'v');
      }
    }
    expect([...seen].sort()).toEqual(['h', 'v']);
  });

  it.each([
    ['the 500th try still finds water', 499, true],
    ['after 500 failed tries the fleet is drawn again', 500, false],
  ])('gives each ship 500 tries: %s', (_, failedTries, firstShipKept) => {
    // Zeros put every ship on cells 0.. horizontally: the second ship collides
    // with the first until the generator turns random.
    const rest = seeded(7);
    let calls = 0;
    const rand = () => (calls++ < 3 + 3 * failedTries ? 0 : rest());
    const fleet = placeFleet(rand);
    expect(fleet[0].join() === '0,1,2,3,4').toBe(firstShipKept);
    expect(new Set(fleet.flat()).size).toBe(17);
  });

  it('names cells by column letter and row', () => {
    expect([0, 9, 13, 90, 99].map(cellName)).toEqual(['A1', 'J1', 'D2', 'A10', 'J10']);
  });

  it('counts a cell fired at twice once', () => {
    expect(resultsFor(GUEST_FLEET, [5, 5, 50])).toEqual([1, 0, 0]);
    expect(shipsSunk(GUEST_FLEET, [45, 46, 5])).toBe(1);
  });
});

describe('battleship on one device', () => {
  const start = (): HotSeatBattle => ({ fleets: [HOST_FLEET, GUEST_FLEET], shots: [[], []], turn: 0, winner: null, last: null });

  it('keeps the turn on a hit, passes it on a miss, refuses a cell fired at before', () => {
    const hit = fireHotSeat(start(), 5)!;
    expect(hit).toMatchObject({ turn: 0, last: { by: 0, cell: 5, hit: true } });
    expect(fireHotSeat(hit, 5)).toBeNull();
    const miss = fireHotSeat(hit, 99)!;
    expect(miss).toMatchObject({ turn: 1, last: { by: 0, cell: 99, hit: false } });
  });

  it('ends on the 17th hit', () => {
    let b = start();
    for (const cell of GUEST_FLEET.flat()) b = fireHotSeat(b, cell)!;
    expect(b.winner).toBe(0);
    expect(shipsSunk(b.fleets[1], b.shots[0])).toBe(5);
    expect(fireHotSeat(b, 99)).toBeNull();
  });
});

describe('battleship over the relay', () => {
  it.each([
    ['no shot yet: the host', [], [], [], [], 'host', false],
    ['host shot without result: waits', [50], [], [], [], 'host', true],
    ['host missed: the guest', [50], [0], [], [], 'guest', false],
    ['host hit: the host again', [5], [1], [], [], 'host', false],
    ['host hit, missed; guest missed: the host', [5, 50], [1, 0], [60], [0], 'host', false],
    ['guest hit twice: still the guest', [50], [0], [0, 1], [1, 1], 'guest', false],
  ] as const)('replays the turn: %s', (_, hs, hr, gs, gr, turn, waiting) => {
    expect(replayBattle(hs, hr, gs, gr)).toMatchObject({ turn, awaitingResult: waiting, winner: null });
  });

  it('makes a host miss the guest\'s turn on both screens after the next exchange', () => {
    let host = side('host', HOST_FLEET);
    let guest = side('guest', GUEST_FLEET);
    [host, guest] = exchange(host, guest);
    expect(canFire(host)).toBe(true);
    expect(canFire(guest)).toBe(false);
    expect(fireBattle(guest, 0)).toBeNull();
    host = fireBattle(host, 99)!;
    // Before the guest answers, the host waits for the shot's result.
    expect(battleView(host)).toMatchObject({ turn: 'host', awaitingResult: true });
    expect(canFire(host)).toBe(false);
    [host, guest] = exchange(host, guest);
    expect(battleView(guest).turn).toBe('guest');
    expect(canFire(guest)).toBe(true);
    // The host read the guest's push made before it answered; one more exchange brings the answer.
    [host, guest] = exchange(host, guest);
    expect(battleView(host)).toMatchObject({ turn: 'guest', awaitingResult: false });
    expect(canFire(host)).toBe(false);
  });

  it('lets a hit shoot again and declares the 17th hit on both sides', () => {
    let host = side('host', HOST_FLEET);
    let guest = side('guest', GUEST_FLEET);
    for (const cell of GUEST_FLEET.flat()) {
      [host, guest] = exchange(host, guest);
      [host, guest] = exchange(host, guest);
      expect(canFire(host)).toBe(true);
      host = fireBattle(host, cell)!;
    }
    [host, guest] = exchange(host, guest);
    [host, guest] = exchange(host, guest);
    expect(battleView(host)).toMatchObject({ winner: 'host', hostHits: 17 });
    expect(battleView(guest)).toMatchObject({ winner: 'host' });
    expect(canFire(host)).toBe(false);
  });

  it('follows a higher rematch with a new fleet and no shots, and ignores the old round afterwards', () => {
    let host = fireBattle(side('host', HOST_FLEET), 99)!;
    const guestBefore = { ...side('guest', GUEST_FLEET), shots: [1], opp: battleOutbox(host) };
    const oldHostPush = battleOutbox(host);
    host = rematchBattle(host, seeded(3));
    expect(host).toMatchObject({ rematch: 1, shots: [], opp: null });
    const guest = receiveBattle(guestBefore, battleOutbox(host), seeded(4));
    expect(guest).toMatchObject({ rematch: 1, shots: [] });
    expect(guest.fleet).not.toEqual(GUEST_FLEET);
    expect(receiveBattle(host, { ...oldHostPush, rematch: 0 })).toBe(host);
  });

  it('ignores an older payload of the same round', () => {
    const guest = receiveBattle(side('guest', GUEST_FLEET), { shots: [1, 2], results: [], rematch: 0, seq: 2 });
    expect(receiveBattle(guest, { shots: [1], results: [], rematch: 0, seq: 1 })).toBe(guest);
  });

  it('draws a fleet for a new side', () => {
    expect(newBattleSide('guest', seeded(9))).toMatchObject({ role: 'guest', shots: [], rematch: 0, seq: 0, opp: null });
  });
});
