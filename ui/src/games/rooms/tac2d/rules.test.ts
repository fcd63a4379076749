import { describe, expect, it } from 'vitest';
import type { Tac2dState as Tac2dStateRecord } from '../../../generated/games.records';
import type { Tac2dPlayer, Tac2dState } from '../../api';
import { toTac2dState } from '../../api';
import { bombLit, tac2dDrawn } from './draw';
import { buildTac2dInput, toArena } from './input';

const player = (o: Partial<Tac2dPlayer> = {}): Tac2dPlayer => ({
  userId: 7, team: 'T', pseudo: 'me', avatarUrl: null, x: 100, y: 100, angle: 0.5, hp: 100, dead: false, isMe: true, money: 800, weapon: 0, ...o,
});
const keys = (...k: string[]) => new Set(k);

describe('shooter input', () => {
  it.each([
    { name: 'D and S move right and down', k: keys('d', 's'), down: false, me: player(), want: { dx: 1, dy: 1, shoot: false, plant: false, defuse: false } },
    { name: 'the arrows move too', k: keys('arrowleft', 'arrowup'), down: false, me: player(), want: { dx: -1, dy: -1, shoot: false, plant: false, defuse: false } },
    { name: 'opposite keys cancel', k: keys('a', 'd', 'w', 's'), down: false, me: player(), want: { dx: 0, dy: 0, shoot: false, plant: false, defuse: false } },
    { name: 'a living player shoots while the pointer is held', k: keys(), down: true, me: player(), want: { dx: 0, dy: 0, shoot: true, plant: false, defuse: false } },
    { name: 'E plants for T only', k: keys('e'), down: false, me: player({ team: 'T' }), want: { dx: 0, dy: 0, shoot: false, plant: true, defuse: false } },
    { name: 'E defuses for CT only', k: keys('e'), down: false, me: player({ team: 'CT' }), want: { dx: 0, dy: 0, shoot: false, plant: false, defuse: true } },
    { name: 'a dead player still moves but neither shoots nor plants', k: keys('d', 'e'), down: true, me: player({ dead: true }), want: { dx: 1, dy: 0, shoot: false, plant: false, defuse: false } },
    { name: 'a dead CT does not defuse', k: keys('e'), down: false, me: player({ team: 'CT', dead: true }), want: { dx: 0, dy: 0, shoot: false, plant: false, defuse: false } },
    { name: 'without an own player only movement goes', k: keys('w', 'e'), down: true, me: null, want: { dx: 0, dy: -1, shoot: false, plant: false, defuse: false } },
  ])('$name', ({ k, down, me, want }) => {
    const { angle: _angle, ...rest } = buildTac2dInput(k, null, down, me);
    expect(rest).toEqual(want);
  });

  it.each([
    { name: 'towards the pointer', pointer: { x: 100, y: 200 }, me: player(), angle: Math.PI / 2 },
    { name: 'to the left', pointer: { x: 0, y: 100 }, me: player(), angle: Math.PI },
    { name: 'the facing kept before the pointer moves', pointer: null, me: player({ angle: 3 }), angle: 3 },
    { name: '0 without an own player', pointer: { x: 0, y: 0 }, me: null, angle: 0 },
  ])('aims $name', ({ pointer, me, angle }) => {
    expect(buildTac2dInput(keys(), pointer, false, me).angle).toBeCloseTo(angle);
  });

  it('maps the pointer from the scaled canvas to arena units', () => {
    expect(toArena(250, 190, { left: 10, top: 10, width: 960, height: 720 }, 480, 360)).toEqual({ x: 120, y: 90 });
    expect(toArena(5, 5, { left: 0, top: 0, width: 0, height: 0 }, 480, 360)).toEqual({ x: 0, y: 0 });
  });
});

/** The state the back end answers before a match (its placeholder). */
const placeholder: Tac2dStateRecord = {
  room: { id: 51, code: 'KM7PQR', host_user: 7, status: 'open', team_size: 2, target_rounds: 8, is_host: true, member_count: 1, count_t: 1, count_ct: 0 },
  width: 480, height: 360, walls: [], players: [], bullets: [], phase: 'lobby', seconds_left: 0, round: 0, score_t: 0, score_ct: 0, target_rounds: 8,
  round_winner: null, match_winner: null, my_money: 0, my_weapon: 0, weapons: [], bomb: null, bomb_sites: [], started: false,
};

describe('shooter drawing', () => {
  const state = (players: Tac2dPlayer[]): Tac2dState => ({ ...toTac2dState(placeholder), players });
  it('counts every player drawn, dead ones as crosses, and rounds the own position', () => {
    expect(tac2dDrawn(state([player({ x: 40.4, y: 79.6 }), player({ userId: 9, isMe: false, dead: true })]))).toEqual({ players: 2, me: '40,80', positions: '7:40,80;9:100,100' });
    expect(tac2dDrawn(state([player({ isMe: false })]))).toEqual({ players: 1, me: '', positions: '7:100,100' });
    expect(tac2dDrawn(null)).toEqual({ players: 0, me: '', positions: '' });
  });

  it('blinks the planted bomb with the phase of sin(t / 150 ms)', () => {
    expect([0, 150, 150 * Math.PI + 1, 150 * 2 * Math.PI - 1].map(bombLit)).toEqual([true, true, false, false]);
  });

  it('reads the placeholder state, and sizes the back end could not write as the arena', () => {
    const s = toTac2dState(placeholder);
    expect([s.targetRounds, s.width, s.height, s.bomb, s.roundWinner]).toEqual([8, 480, 360, null, null]);
    const unsized = toTac2dState({ ...placeholder, width: null, height: null });
    expect([unsized.width, unsized.height]).toEqual([480, 360]);
  });
});
