// Battleship ("Bataille navale") on a 10 × 10 grid, cells r * 10 + c. Each
// side's fleet of 5, 4, 3, 3 and 2 cells is placed at random; a hit lets the
// shooter shoot again, a miss passes the turn; the first to hit all 17 enemy
// cells wins.
export const SIZE = 10;
export const FLEET = [5, 4, 3, 3, 2] as const;
export const FLEET_CELLS = 17;
const TRIES_PER_SHIP = 500;

/** Each ship as the list of its cells. */
export type Fleet = number[][];

/** A fleet drawn at random: each ship horizontal or vertical with equal
 *  chance, up to 500 tries per ship to find free water; a ship that finds
 *  none starts the whole fleet again. */
export function placeFleet(rand: () => number = Math.random): Fleet {
  for (;;) {
    const taken = new Set<number>();
    const fleet: Fleet = [];
    for (const len of FLEET) {
      let ship: number[] | null = null;
      for (let t = 0; t < TRIES_PER_SHIP && !ship; t++) {
        const horizontal = rand() < 0.5;
        const r = Math.floor(rand() * (horizontal ? SIZE : SIZE - len + 1));
        const c = Math.floor(rand() * (horizontal ? SIZE - len + 1 : SIZE));
        const cells = Array.from({ length: len }, (_, k) => (horizontal ? r * SIZE + c + k : (r + k) * SIZE + c));
        if (cells.every((x) => !taken.has(x))) ship = cells;
      }
      if (!ship) break;
      ship.forEach((x) => taken.add(x));
      fleet.push(ship);
    }
    if (fleet.length === FLEET.length) return fleet;
  }
}

export const fleetCells = (fleet: Fleet) => new Set(fleet.flat());
export const isHit = (fleet: Fleet, cell: number) => fleet.some((s) => s.includes(cell));
export const shipsSunk = (fleet: Fleet, shots: Iterable<number>) => {
  const fired = new Set(shots);
  return fleet.filter((s) => s.every((x) => fired.has(x))).length;
};
export const hitsOn = (fleet: Fleet, shots: readonly number[]) => shots.filter((s) => isHit(fleet, s)).length;

/** "B7": the column letter A–J and the row 1–10. */
export const cellName = (cell: number) => `${String.fromCharCode(65 + (cell % SIZE))}${Math.floor(cell / SIZE) + 1}`;

// ---- Hot seat: both fleets on one device.

export type Seat = 0 | 1;
export interface HotSeatBattle {
  fleets: [Fleet, Fleet];
  /** shots[p]: the cells player p fired at, in order. */
  shots: [number[], number[]];
  turn: Seat;
  winner: Seat | null;
  last: { by: Seat; cell: number; hit: boolean } | null;
}

export const newHotSeatBattle = (rand: () => number = Math.random): HotSeatBattle => ({
  fleets: [placeFleet(rand), placeFleet(rand)],
  shots: [[], []],
  turn: 0,
  winner: null,
  last: null,
});

/** The battle after the player to move fires at `cell`, or null when not allowed. */
export function fireHotSeat(b: HotSeatBattle, cell: number): HotSeatBattle | null {
  if (b.winner !== null || !Number.isInteger(cell) || cell < 0 || cell >= SIZE * SIZE || b.shots[b.turn].includes(cell)) return null;
  const me = b.turn;
  const foe: Seat = me === 0 ? 1 : 0;
  const hit = isHit(b.fleets[foe], cell);
  const shots: [number[], number[]] = [b.shots[0].slice(), b.shots[1].slice()];
  shots[me].push(cell);
  const won = hitsOn(b.fleets[foe], shots[me]) >= FLEET_CELLS;
  return { fleets: b.fleets, shots, turn: hit ? me : foe, winner: won ? me : null, last: { by: me, cell, hit } };
}

// ---- Network: each side knows only its own fleet and the shot lists.

export interface BattleView {
  /** Whose turn it is. */
  turn: 'host' | 'guest';
  /** The side to move has fired a shot whose result has not come back yet. */
  awaitingResult: boolean;
  hostHits: number;
  guestHits: number;
  winner: 'host' | 'guest' | null;
}

/** Replays both shot lists from the host's first shot: a hit keeps the turn,
 *  a miss passes it. `hostResults[k]` is the result of the host's k-th shot
 *  (1 hit, 0 miss), as far as it is known; likewise for the guest. */
export function replayBattle(hostShots: readonly number[], hostResults: readonly number[], guestShots: readonly number[], guestResults: readonly number[]): BattleView {
  let turn: 'host' | 'guest' = 'host';
  let h = 0;
  let g = 0;
  let hostHits = 0;
  let guestHits = 0;
  for (;;) {
    if (hostHits >= FLEET_CELLS) return { turn, awaitingResult: false, hostHits, guestHits, winner: 'host' };
    if (guestHits >= FLEET_CELLS) return { turn, awaitingResult: false, hostHits, guestHits, winner: 'guest' };
    const shots = turn === 'host' ? hostShots : guestShots;
    const results = turn === 'host' ? hostResults : guestResults;
    const k = turn === 'host' ? h : g;
    if (k >= shots.length) return { turn, awaitingResult: false, hostHits, guestHits, winner: null };
    if (k >= results.length) return { turn, awaitingResult: true, hostHits, guestHits, winner: null };
    const hit = results[k] === 1;
    if (turn === 'host') {
      h++;
      if (hit) hostHits++;
    } else {
      g++;
      if (hit) guestHits++;
    }
    if (!hit) turn = turn === 'host' ? 'guest' : 'host';
  }
}

/** This side's answers to the opponent's shots: 1 where it hit this fleet
 *  (a cell fired at again answers 0, so no cell counts twice). */
export const resultsFor = (fleet: Fleet, opponentShots: readonly number[]) =>
  opponentShots.map((s, k) => (opponentShots.indexOf(s) === k && isHit(fleet, s) ? 1 : 0));

/** What a side pushes: its shots, its answers to the opponent's, the rematch counter and a change counter. */
export interface BattlePayload {
  shots: number[];
  results: number[];
  rematch: number;
  seq: number;
}

export interface BattleSide {
  role: 'host' | 'guest';
  fleet: Fleet;
  shots: number[];
  rematch: number;
  seq: number;
  /** The opponent's latest payload of the current round. */
  opp: BattlePayload | null;
}

export const newBattleSide = (role: 'host' | 'guest', rand: () => number = Math.random): BattleSide => ({
  role, fleet: placeFleet(rand), shots: [], rematch: 0, seq: 0, opp: null,
});

export const battleOutbox = (s: BattleSide): BattlePayload => ({
  shots: s.shots, results: resultsFor(s.fleet, s.opp?.shots ?? []), rematch: s.rematch, seq: s.seq,
});

/** The side after reading the opponent's payload: a higher `rematch` starts
 *  the new round here too (new fleet, no shots); an older round or an older
 *  `seq` is ignored. */
export function receiveBattle(s: BattleSide, p: BattlePayload, rand: () => number = Math.random): BattleSide {
  if (p.rematch > s.rematch) return { ...s, fleet: placeFleet(rand), shots: [], rematch: p.rematch, seq: s.seq + 1, opp: p };
  if (p.rematch < s.rematch || (s.opp && p.seq < s.opp.seq)) return s;
  return { ...s, opp: p };
}

export function battleView(s: BattleSide): BattleView {
  const oppShots = s.opp?.shots ?? [];
  const theirResults = s.opp?.results ?? [];
  const myResults = resultsFor(s.fleet, oppShots);
  return s.role === 'host'
    ? replayBattle(s.shots, theirResults, oppShots, myResults)
    : replayBattle(oppShots, myResults, s.shots, theirResults);
}

export const canFire = (s: BattleSide) => {
  const v = battleView(s);
  return v.turn === s.role && !v.awaitingResult && v.winner === null;
};

/** The side after firing at `cell`, or null when it is not this side's shot. */
export function fireBattle(s: BattleSide, cell: number): BattleSide | null {
  if (!canFire(s) || !Number.isInteger(cell) || cell < 0 || cell >= SIZE * SIZE || s.shots.includes(cell)) return null;
  return { ...s, shots: [...s.shots, cell], seq: s.seq + 1 };
}

/** "Rejouer": the next round with a new fleet and no shots. */
export const rematchBattle = (s: BattleSide, rand: () => number = Math.random): BattleSide => ({
  ...s, fleet: placeFleet(rand), shots: [], rematch: s.rematch + 1, seq: s.seq + 1, opp: null,
});
