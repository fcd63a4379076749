import { describe, expect, it } from 'vitest';
import { boardFromLog, enrichFromStats, leaderboard, minecraftDivision, minecraftRating, parseMcLine, playTime, topOf, uuidsByName } from './minecraft';

describe('Minecraft rating', () => {
  it('scores 3 PvP kills and 2 advancements 40, K/D 3, rating 48, Cuivre I', () => {
    const r = minecraftRating({ pvpKills: 3, pvpDeaths: 0, mobKills: 0, advancements: 2, otherDeaths: 0 });
    expect(r).toEqual({ score: 40, kd: 3, rating: 48 });
    expect(minecraftDivision(r.rating).label).toBe('Cuivre I');
  });

  it('never goes below zero and clamps the ratio factor', () => {
    const cases: [Parameters<typeof minecraftRating>[0], number, number][] = [
      [{ pvpKills: 0, pvpDeaths: 4, mobKills: 3, advancements: 0, otherDeaths: 2 }, 0, 0],
      [{ pvpKills: 10, pvpDeaths: 1, mobKills: 0, advancements: 0, otherDeaths: 0 }, 95, 152],
      [{ pvpKills: 1, pvpDeaths: 2, mobKills: 20, advancements: 0, otherDeaths: 0 }, 20, 14],
    ];
    for (const [input, score, rating] of cases) expect([minecraftRating(input).score, minecraftRating(input).rating]).toEqual([score, rating]);
  });
});

describe('Minecraft log', () => {
  it('reads joins, leaves, kills, deaths and advancements', () => {
    const cases: [string, unknown][] = [
      ['[12:00:01] [Server thread/INFO]: Steve joined the game', { kind: 'join', name: 'Steve', seconds: 43201 }],
      ['[12:10:01] [Server thread/INFO]: Steve left the game', { kind: 'leave', name: 'Steve', seconds: 43801 }],
      ['[12:05:00] [Server thread/INFO]: Alex was slain by Steve using [Excalibur]', { kind: 'death', name: 'Alex', killer: 'Steve', weapon: 'Excalibur', seconds: 43500 }],
      ['[12:05:00] [Server thread/INFO]: Alex was shot by Skeleton', { kind: 'death', name: 'Alex', killer: 'Skeleton', weapon: null, seconds: 43500 }],
      ['[12:05:00] [Server thread/INFO]: Alex fell from a high place', { kind: 'death', name: 'Alex', killer: null, weapon: null, seconds: 43500 }],
      ['[12:06:00] [Server thread/INFO]: Alex has made the advancement [Stone Age]', { kind: 'advancement', name: 'Alex', title: 'Stone Age' }],
      ['[12:06:00] [Server thread/INFO]: <Alex> hello', null],
    ];
    for (const [line, event] of cases) expect(parseMcLine(line)).toEqual(event);
  });

  it('counts PvP only for killers seen joining, and play time across midnight', () => {
    const log = [
      '[23:50:00] [Server thread/INFO]: Steve joined the game',
      '[23:51:00] [Server thread/INFO]: Alex joined the game',
      '[23:52:00] [Server thread/INFO]: Alex was slain by Steve using [Sword]',
      '[23:53:00] [Server thread/INFO]: Alex was slain by Zombie',
      '[23:54:00] [Server thread/INFO]: Steve has made the advancement [Diamonds!]',
      '[00:10:00] [Server thread/INFO]: Steve left the game',
    ].join('\n');
    const board = boardFromLog(log);
    expect(board.Steve).toMatchObject({ pvpKills: 1, advancements: 1, playSeconds: 1200, sessions: 1, weapons: { Sword: 1 }, victims: { Alex: 1 } });
    expect(board.Alex).toMatchObject({ pvpDeaths: 1, otherDeaths: 1, killers: { Steve: 1, Zombie: 1 } });
    const rows = leaderboard(board, 'points');
    expect(rows.map((r) => r.name)).toEqual(['Steve', 'Alex']);
    expect(leaderboard(board, 'deaths')[0].name).toBe('Alex');
    expect(leaderboard(board, 'time')[0].name).toBe('Steve');
  });

  it('takes mob kills and mined blocks from a statistics file', () => {
    const stats = { stats: { 'minecraft:killed': { 'minecraft:zombie': 4, 'minecraft:player': 9, 'minecraft:creeper': 1 }, 'minecraft:mined': { 'minecraft:stone': 30, 'minecraft:dirt': 12 } } };
    const p = enrichFromStats(boardFromLog('[10:00:00] [x]: Steve joined the game').Steve, stats);
    expect([p.mobKills, p.blocksMined]).toEqual([5, 42]);
    expect(topOf(p.mobs, 1)).toEqual([['zombie', 4]]);
    expect(uuidsByName([{ name: 'Steve', uuid: 'u-1' }, { bad: 1 }])).toEqual({ Steve: 'u-1' });
    expect([playTime(59 * 60), playTime(185 * 60)]).toEqual(['59 min', '3 h 05']);
  });
});
