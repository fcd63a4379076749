import { describe, expect, it } from 'vitest';
import { bombixState, type BombixPlayer, type BombixState } from '../../api';
import { bombixPlayerRecord, bombixStateRecord } from '../testRecords';
import { bombixOutcome, drawnPlayers, ownPowers, tileColour } from './draw';
import { HeldDirections, mazeInput } from './input';
import { BIOMES } from './biomes';

describe('bomb-maze direction', () => {
  it('the most recently pressed direction still held wins', () => {
    const held = new HeldDirections();
    const seen: string[] = [];
    held.press('right');
    seen.push(held.current());
    held.press('up');
    seen.push(held.current());
    held.release('up');
    seen.push(held.current());
    held.press('left');
    held.press('right');
    held.release('right');
    seen.push(held.current());
    held.release('left');
    seen.push(held.current());
    expect(seen).toEqual(['right', 'up', 'right', 'left', 'none']);
  });

  it.each([
    { dir: 'none', bomb: false, last: 'none', sent: null },
    { dir: 'none', bomb: false, last: 'left', sent: { dir: 'none', dropBomb: false } },
    { dir: 'none', bomb: true, last: 'none', sent: { dir: 'none', dropBomb: true } },
    { dir: 'up', bomb: false, last: 'none', sent: { dir: 'up', dropBomb: false } },
    { dir: 'up', bomb: false, last: 'up', sent: { dir: 'up', dropBomb: false } },
  ] as const)('held $dir, bomb $bomb, last sent $last: sends $sent', ({ dir, bomb, last, sent }) => {
    expect(mazeInput(dir, bomb, last)).toEqual(sent);
  });
});

const player = (o: Partial<BombixPlayer> = {}): BombixPlayer => ({
  seat: 0, userId: 7, pseudo: 'ana', avatarUrl: null, x: 1, y: 1, alive: true, hidden: false, range: 2, maxBombs: 1, speed: 1,
  canKick: false, pierce: false, shield: false, ...o,
});
const state = (o: Partial<BombixState> = {}): BombixState => ({ ...bombixState(bombixStateRecord()), ...o });

describe('bomb-maze drawing', () => {
  it.each([
    ['#', 3, 4, 'classic', '#3a3f47'],
    ['+', 3, 4, 'classic', '#9c6b3c'],
    ['*', 3, 4, 'foret', '#1e6b2c'],
    ['.', 0, 0, 'banquise', BIOMES[2].floors[0]],
    ['.', 1, 0, 'banquise', BIOMES[2].floors[1]],
    ['?', 2, 1, 'desert', BIOMES[4].floors[1]],
    ['.', 0, 0, 'nowhere', BIOMES[0].floors[0]],
  ])('cell %j at (%i, %i) on %s', (ch, x, y, biome, colour) => {
    expect(tileColour(ch, x, y, biome)).toBe(colour);
  });

  it('draws a hidden player only for himself', () => {
    const s = state({ mySeat: 1, players: [player({ seat: 0, hidden: true }), player({ seat: 1, hidden: true }), player({ seat: 2 })] });
    expect(drawnPlayers(s).map((p) => p.seat)).toEqual([1, 2]);
  });

  it.each([
    { name: 'running', s: state({ finished: false, winnerSeat: 1 }), outcome: null },
    { name: 'won by me', s: state({ finished: true, mySeat: 1, winnerSeat: 1 }), outcome: { kind: 'win' } },
    { name: 'won by another', s: state({ finished: true, mySeat: 0, winnerSeat: 1, players: [player({ seat: 1, pseudo: 'bob' })] }), outcome: { kind: 'winner', pseudo: 'bob' } },
    { name: 'without a winner', s: state({ finished: true, winnerSeat: null }), outcome: { kind: 'draw' } },
  ])('the end when $name', ({ s, outcome }) => {
    expect(bombixOutcome(s)).toEqual(outcome);
  });

  it('the footer shows the own powers, nothing once dead', () => {
    expect(ownPowers(state({ mySeat: 0, players: [player({ maxBombs: 2, range: 3, speed: 4, canKick: true, shield: true })] }))).toBe('💣 2 · 🔥 3 · 👟 4 · 🦵 · 🛡️');
    expect(ownPowers(state({ mySeat: 0, players: [player({ alive: false })] }))).toBeNull();
    expect(ownPowers(state({ mySeat: -1, players: [player()] }))).toBeNull();
  });

  it('reads a state without a winner as no winner, an empty avatar as none', () => {
    const s = bombixState(bombixStateRecord({ finished: true, my_seat: 2, grid: ['#.#'], players: [bombixPlayerRecord(2, { avatar_url: '' })] }));
    expect([s.winnerSeat, s.mySeat, s.grid, s.players[0].avatarUrl]).toEqual([null, 2, ['#.#'], null]);
  });
});
