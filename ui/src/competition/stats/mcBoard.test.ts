import { describe, expect, it } from 'vitest';
import { GRADE_DIVISIONS } from '../../parties';
import type { FileAccess } from '../../servers';
import {
  boardRows, buildBoard, emptyStats, encountersOfLog, itemRanking, partyTotals, playTimeParts, storedFromRows, togglePick, totalsByPlace, withBaselines,
  type LivePlayer, type McStats, type ServerReading,
} from './mcBoard';
import { readMinecraftServer } from './mcServers';

const STEVE = '11111111-2222-3333-4444-555555555555';
const GHOST = '99999999-8888-7777-6666-555555555555';

const statsFile = (custom: Record<string, number>, more: Record<string, Record<string, number>> = {}) =>
  JSON.stringify({ stats: { 'minecraft:custom': Object.fromEntries(Object.entries(custom).map(([k, v]) => [`minecraft:${k}`, v])), ...Object.fromEntries(Object.entries(more).map(([k, v]) => [`minecraft:${k}`, v])) } });

/** A server's files in memory; a path missing fails as the file commands do. */
function filesOf(tree: Record<string, string>): FileAccess {
  const fail = (path: string) => Promise.reject(new Error(`introuvable : ${path}`));
  return {
    kind: 'sftp',
    basePath: '/',
    list: (path) => {
      const prefix = `${path}/`;
      const names = Object.keys(tree).filter((p) => p.startsWith(prefix) && !p.slice(prefix.length).includes('/'));
      return names.length ? Promise.resolve(names.map((p) => ({ name: p.slice(prefix.length), path: p, isDir: false, isSymlink: false, sizeBytes: 0, permissions: null, mtimeUnix: null }))) : fail(path);
    },
    read: (path) => (path in tree ? Promise.resolve({ path, content: tree[path], sizeBytes: tree[path].length, isBinary: false, truncated: false }) : fail(path)),
    write: () => Promise.resolve(),
    exec: () => Promise.resolve({ stdout: '', stderr: '', exitCode: 0, truncated: false }),
    tail: () => Promise.resolve({ content: '', nextOffset: 0, reset: false }),
  };
}

const stats = (patch: Partial<McStats>): McStats => ({ ...emptyStats(), ...patch });
const live = (name: string, patch: Partial<McStats>, key = name): LivePlayer => ({ key, name, uuid: key, stats: stats(patch) });
const server = (players: LivePlayer[], place: Partial<ServerReading> = {}): ServerReading => ({ title: 'S', city: '', country: '', players, encounters: new Map(), ...place });

describe('reading a server', () => {
  it('names players from the user cache, falls back to the uuid, and gives advancements only to named players', async () => {
    const access = filesOf({
      'data/usercache.json': JSON.stringify([{ name: 'Steve', uuid: STEVE }]),
      'data/server.properties': 'motd=x\nlevel-name=monde\n',
      // No monde/stats: the player folder of the same world is taken.
      [`monde/players/stats/${STEVE}.json`]: statsFile({ play_time: 12000, mob_kills: 4, deaths: 1 }, { killed: { 'minecraft:zombie': 4 } }),
      [`monde/players/stats/${GHOST}.json`]: statsFile({ play_time: 2400, mob_kills: 1 }),
      'monde/players/stats/notes.txt': 'ignored',
      [`monde/advancements/${STEVE}.json`]: JSON.stringify({ 'minecraft:story/mine_stone': { done: true }, 'minecraft:nether/root': { done: true }, 'minecraft:recipes/misc/x': { done: true }, 'minecraft:end/root': { done: false } }),
      [`monde/advancements/${GHOST}.json`]: JSON.stringify({ 'minecraft:story/mine_stone': { done: true } }),
      'logs/latest.log': '[10:00:00] [Server thread/INFO]: Steve joined the game\n',
    });
    const { players, log } = await readMinecraftServer({ access, root: '' });
    const byName = Object.fromEntries(players.map((p) => [p.name, p]));
    expect(Object.keys(byName).sort()).toEqual(['99999999', 'Steve']);
    expect(byName.Steve.stats).toMatchObject({ playMinutes: 10, mobKills: 4, deaths: 1, advancements: 2, advancementsBy: { story: 1, nether: 1 }, killed: { zombie: 4 } });
    expect(byName['99999999'].stats.advancements).toBe(0);
    expect(log).toContain('Steve joined');
  });

  it('gives nothing for a server without a statistics folder', async () => {
    expect((await readMinecraftServer({ access: filesOf({ 'usercache.json': '[]' }), root: '' })).players).toEqual([]);
  });
});

describe('world resets', () => {
  const row = (key: string, baseline: Partial<McStats>, lastLive: Partial<McStats>) => ({ player_key: key, player_name: key, player_uuid: key, baseline_json: JSON.stringify(stats(baseline)), last_live_json: JSON.stringify(stats(lastLive)) });

  it('keeps the earlier totals when play minutes went down', () => {
    const stored = storedFromRows([row('steve', { mobKills: 5 }, { playMinutes: 100, mobKills: 20 }), row('alex', {}, { playMinutes: 40, mobKills: 3 })]);
    const { reset, totals, save } = withBaselines([live('steve', { playMinutes: 10, mobKills: 2 })], stored);
    expect(reset).toBe(true);
    const of = (k: string) => totals.find((p) => p.key === k)!.stats;
    expect(of('steve')).toMatchObject({ playMinutes: 110, mobKills: 27 });
    // Alex has not come back: the last reading joins the baseline, nothing is lost.
    expect(of('alex')).toMatchObject({ playMinutes: 40, mobKills: 3 });
    expect(JSON.parse(save.find((s) => s.player_key === 'steve')!.baseline_json)).toMatchObject({ playMinutes: 100, mobKills: 25 });
    expect(JSON.parse(save.find((s) => s.player_key === 'alex')!.baseline_json)).toMatchObject({ playMinutes: 40, mobKills: 3 });
  });

  it('keeps the baseline while the world goes on', () => {
    const stored = storedFromRows([row('steve', { mobKills: 5 }, { playMinutes: 100, mobKills: 20 })]);
    const { reset, totals, save } = withBaselines([live('steve', { playMinutes: 120, mobKills: 22 }), live('new', { playMinutes: 1 })], stored);
    expect(reset).toBe(false);
    expect(totals[0].stats).toMatchObject({ playMinutes: 120, mobKills: 27 });
    expect(save.map((s) => [s.player_key, JSON.parse(s.baseline_json).mobKills, JSON.parse(s.last_live_json).mobKills])).toEqual([['steve', 5, 22], ['new', 0, 0]]);
  });

  it('reads unreadable stored figures as none and skips a row without a key', () => {
    expect(storedFromRows([{ ...row('x', {}, {}), baseline_json: '{', last_live_json: '[1]' }, row('', {}, {})])).toEqual([
      { key: 'x', name: 'x', uuid: 'x', baseline: emptyStats(), lastLive: emptyStats() },
    ]);
  });
});

describe('the board', () => {
  const servers = [
    server([live('Steve', { pvpKills: 3, mobKills: 10, deaths: 2, pveDeaths: 2, playMinutes: 30, used: { diamond_sword: 9, bread: 2 } }), live('Alex', { mobKills: 40, deaths: 4, pveDeaths: 4, playMinutes: 90 })], { title: 'Survie', city: 'Lyon', country: 'France' }),
    server([live('steve', { mobKills: 5, playMinutes: 30, used: { diamond_sword: 1 } })], { title: 'Créa', city: 'lyon', country: 'FRANCE' }),
    server([live('Notch', { mobKills: 1 })], { title: 'Sans lieu' }),
  ];
  const board = buildBoard(servers, null);
  const of = (name: string) => board.find((p) => p.name.toLowerCase() === name.toLowerCase())!;

  it('merges a player across servers by name, whatever the case', () => {
    expect(board).toHaveLength(3);
    expect(of('steve')).toMatchObject({ parties: 2, stats: { mobKills: 15, playMinutes: 60, used: { diamond_sword: 10, bread: 2 } } });
    // 10 × 3 PvP kills + 15 mobs − 2 × 2 other deaths.
    expect(of('steve').score).toBe(41);
    expect(of('steve').kdPvp).toBe(3);
    expect(of('alex').kd).toBe(10);
  });

  it('sorts a metric highest first and filters by name', () => {
    expect(boardRows(board, 'mobKills').map((p) => p.name)).toEqual(['Alex', 'Steve', 'Notch']);
    expect(boardRows(board, 'score', 'ST').map((p) => p.name)).toEqual(['Steve']);
    expect(boardRows(board, 'score', 'zzz')).toEqual([]);
  });

  it('ranks every player on one item', () => {
    expect(itemRanking(board, 'used', 'diamond_sword')).toEqual([{ name: 'Steve', value: 10 }]);
    expect(itemRanking(board, 'mined', 'stone')).toEqual([]);
  });

  it('ranks on the group scale when one is given', () => {
    const thresholds = Array.from({ length: 28 }, (_, i) => i);
    const alex = (basis: 'ratio' | 'points') => buildBoard(servers, { basis, thresholds }).find((p) => p.name === 'Alex')!.rank;
    // Alex has no PvP kill: the ratio is mobs over deaths, 10; the rating is 32 × 1.6 = 51.
    expect(alex('ratio')).toBe(GRADE_DIVISIONS[10]);
    expect(alex('points')).toBe(GRADE_DIVISIONS[27]);
  });

  it('totals the parties by country and by city, leaving out those without a place', () => {
    const totals = servers.map(partyTotals);
    expect(totals[0]).toMatchObject({ kills: 50, pvpKills: 3, topPlayer: 'Alex', topPlayerKills: 40 });
    expect(totalsByPlace(totals, 'country')).toMatchObject([{ label: 'France', kills: 55, parties: 2 }]);
    expect(totalsByPlace(totals, 'city')).toMatchObject([{ label: 'Lyon, France', parties: 2 }]);
  });
});

describe('PvP duels', () => {
  it('counts kills between known players, with "(combat)" for a kill without weapon', () => {
    const log = [
      '[10:00:00] [Server thread/INFO]: Steve was slain by Alex using [Netherite Sword]',
      '[10:01:00] [Server thread/INFO]: Alex was slain by Steve',
      '[10:02:00] [Server thread/INFO]: Steve was slain by Alex using [Netherite Sword]',
      '[10:03:00] [Server thread/INFO]: Steve was slain by Zombie',
    ].join('\n');
    const duels = encountersOfLog(log, ['Steve', 'Alex']);
    expect(duels.get('alex')!.get('steve')).toEqual({ name: 'Steve', kills: 2, deaths: 1, myWeapons: { 'Netherite Sword': 2 }, theirWeapons: { '(combat)': 1 } });
    expect(duels.get('steve')!.get('alex')).toMatchObject({ kills: 1, deaths: 2 });
    expect(duels.get('steve')!.has('zombie')).toBe(false);
  });
});

describe('views', () => {
  it.each<[string[], string, string[]]>([
    [[], 'A', ['A']],
    [['A'], 'B', ['A', 'B']],
    [['A', 'B'], 'C', ['B', 'C']],
    [['A', 'B'], 'A', ['B']],
  ])('comparing %j then picking %s gives %j', (before, pick, after) => {
    expect(togglePick(before, pick)).toEqual(after);
  });

  it.each<[number, string]>([[42, 'min'], [120, 'hours'], [125, 'hoursMin']])('%s minutes read as %s', (minutes, key) => {
    expect(playTimeParts(minutes).key).toBe(key);
  });
});
