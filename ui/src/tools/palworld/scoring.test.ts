import { describe, expect, it } from 'vitest';
import { DEFAULT_PALWORLD_WEIGHTS, clampWeight, rankWorld, readWeights, speciesOf } from './scoring';

const world = {
  players: [
    { uid_hex: '0000001f', nickname: 'Ana', level: 10 },
    { uid_hex: '0000002F', nickname: null, level: 30 },
    { uid_hex: '0000003F', nickname: '  ', level: null },
  ],
  pals: [
    { character_id: 'SheepBall', level: 5, owner_uid_hex: '0000001F', is_lucky: false, is_boss: false },
    { character_id: 'BOSS_Anubis', level: 40, owner_uid_hex: '0000001F', is_lucky: true, is_boss: true },
    { character_id: 'Foxparks', level: 3, owner_uid_hex: '0000001F', is_lucky: true, is_boss: false },
    { character_id: 'SheepBall', level: 2, owner_uid_hex: '0000002F', is_lucky: false, is_boss: false },
    { character_id: 'Wild', level: 9, owner_uid_hex: null, is_lucky: false, is_boss: false },
  ],
};

describe('Palworld rankings', () => {
  it('scores each player with the weights and ranks by score', () => {
    const r = rankWorld(world, DEFAULT_PALWORLD_WEIGHTS);
    const ana = r.byScore.find((p) => p.name === 'Ana');
    // 10×5 + (5+40+3)×1 + 1 normal×1 + 1 lucky×2 + 1 boss×3
    expect(ana).toMatchObject({ pals: 3, normal: 1, lucky: 1, boss: 1, palLevels: 48, score: 104 });
    expect(r.byScore.map((p) => p.name)).toEqual(['Joueur 0000002F', 'Ana', 'Joueur 0000003F']);
    expect(r.byScore[0].score).toBe(30 * 5 + 2 + 1);
    expect(r.byPals[0].name).toBe('Ana');
    expect(r.byBoss[0].name).toBe('Ana');
    expect(r.species).toEqual([
      { species: 'Anubis', owners: ['Ana'] },
      { species: 'Foxparks', owners: ['Ana'] },
      { species: 'SheepBall', owners: ['Ana', 'Joueur 0000002F'] },
    ]);
    // Heavier pal weights turn the order round.
    const palHeavy = rankWorld(world, { ...DEFAULT_PALWORLD_WEIGHTS, wPlayerLevel: 0, wPalBoss: 1000 });
    expect(palHeavy.byScore[0].name).toBe('Ana');
  });

  it('reads weights and clamps what is typed', () => {
    expect(readWeights({ wPlayerLevel: 7, wPalBoss: 'x' })).toEqual({ ...DEFAULT_PALWORLD_WEIGHTS, wPlayerLevel: 7 });
    expect(readWeights(null)).toEqual(DEFAULT_PALWORLD_WEIGHTS);
    expect([clampWeight('5000'), clampWeight(-4), clampWeight('2,9'), clampWeight('abc'), clampWeight(1000)]).toEqual([1000, 0, 2, 0, 1000]);
    expect(speciesOf('raid_Frostallion')).toBe('Frostallion');
    expect(rankWorld('garbage', DEFAULT_PALWORLD_WEIGHTS).byScore).toEqual([]);
  });
});
