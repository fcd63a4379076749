import { describe, expect, it } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { actionFeedback, banMinutes, buildActionCommand, cleanReason, isConnectionLost, unsupportedText } from './actions';
import {
  advancementCount, entityFromReply, inventoryOf, itemLabel, levelName, nbtErrorText, NBT_CONNECTION_LOST, NBT_NO_ENTITY, NBT_REFUSED, NBT_TRUNCATED,
  parseBans, parseOps, parseSnbt, parseUserCache, statsFolders, statsFromFile, vitalsOf, walkKm, damageText, playTimeText,
} from './minecraft';
import {
  clockSeconds, filterPlaceholder, filterPlayers, freshnessText, normalizePalworldUid, normalizeSteamId, parsePlayers, steamIdsToResolve, type PlayerRow,
} from './parse';

const BASE = 76561197960265728n;

describe('ids', () => {
  it.each([
    ['76561198000000001', '76561198000000001'],
    ['STEAM_1:1:5', (BASE + 11n).toString()],
    ['STEAM_0:0:5', (BASE + 10n).toString()],
    ['[U:1:22]', (BASE + 22n).toString()],
    ['U:1:22', (BASE + 22n).toString()],
    ['BOT', null],
    ['7656119800000000', null],
    ['', null],
  ])('SteamID %s -> %s', (raw, want) => expect(normalizeSteamId(raw)).toBe(want));

  it.each([
    ['1234', '000004D2'],
    ['4294967296', '00000000'],
    ['ab12', '0000AB12'],
    ['DEADBEEF', 'DEADBEEF'],
    ['', null],
  ])('Palworld UID %s -> %s', (raw, want) => expect(normalizePalworldUid(raw)).toBe(want));

  it.each([['5:07', 307], ['1:02:03', 3723], ['12', null], ['a:bc', null]])('clock %s', (t, want) => expect(clockSeconds(t)).toBe(want));
});

describe('player lists', () => {
  const source = [
    'hostname: test',
    '# userid name uniqueid connected ping loss state rate adr',
    '#  2 1 "Alice" STEAM_1:1:5 05:10 42 0 active 196608 10.1.2.3:27005',
    '#  3 "Bob, the \\"b\\"" [U:1:22] 1:02:03 80 1 active 786432 10.1.2.4:27005',
    '#  4 "BotZed" BOT active',
    '#end',
  ].join('\n');

  it('reads Source status with both id forms, bots and addresses', () => {
    const rows = parsePlayers('cs2', source);
    expect(rows.map((r) => [r.identifier, r.name, r.steamId, r.sessionSeconds, r.ping, r.address])).toEqual([
      ['2', 'Alice', (BASE + 11n).toString(), 310, 42, '10.1.2.3:27005'],
      ['3', 'Bob, the \\"b\\"', (BASE + 22n).toString(), 3723, 80, '10.1.2.4:27005'],
      ['4', 'BotZed', null, null, null, null],
    ]);
  });

  it.each([
    ['minecraft', 'There are 2 of a max of 20 players online: Alex, Steve', ['Alex', 'Steve']],
    ['minecraft', 'There are 0 of a max of 20 players online:', []],
    ['rust', 'x [{"SteamID":"76561198000000002","DisplayName":"Rusty","Ping":30,"ConnectedSeconds":90,"Address":"1.2.3.4:5"},{"OwnerSteamID":"76561198000000003","UserName":"U"},{"DisplayName":"NoId"},{"SteamID":"76561198000000004"}] y', ['Rusty', 'U', '???']],
    ['rust', 'not json [', []],
    ['palworld', 'name,playeruid,steamid\nPal, One,1234,76561198000000005\n,ab12,76561198000000006\nXbox,99,none', ['Pal, One', '-', 'Xbox']],
    ['etlegacy', 'map: oasis\nnum score ping name            lastmsg address               qport rate\n--- ----- ---- --------------- ------- --------------------- ----- -----\n  0     3   50 ^1Red^7Fox           0 127.0.0.1:27960        1234 25000\n  1     0    0 Omni               0 bot                   0 16384', ['RedFox', 'Omni']],
  ] as const)('%s list', (game, text, names) => {
    expect(parsePlayers(game, text).map((r) => r.name)).toEqual(names);
  });

  it('keeps the ids Palworld and ETLegacy act on', () => {
    const pal = parsePlayers('palworld', 'name,playeruid,steamid\nA,1234,76561198000000005\nB,ab12,76561198000000006');
    expect(pal.map((r) => [r.playerUid, r.steamId, r.identifier])).toEqual([
      ['000004D2', '76561198000000005', '76561198000000005'],
      ['0000AB12', '76561198000000006', '76561198000000006'],
    ]);
    expect(parsePlayers('etlegacy', '  7     3   50 Fox 0 localhost 0 1')[0]).toMatchObject({ identifier: '7', ping: 50, address: 'localhost' });
  });

  it('filters on name, SteamID and id, and resolves each valid SteamID once', () => {
    const rows = parsePlayers('cs2', source);
    expect(filterPlayers(rows, 'ali').map((r) => r.name)).toEqual(['Alice']);
    expect(filterPlayers(rows, '#3').map((r) => r.name)).toEqual(['Bob, the \\"b\\"']);
    expect(filterPlayers(rows, String(BASE + 22n)).map((r) => r.identifier)).toEqual(['3']);
    expect(filterPlayers(rows, 'zzz')).toEqual([]);
    expect(steamIdsToResolve([...rows, ...rows])).toEqual([(BASE + 11n).toString(), (BASE + 22n).toString()]);
    expect(filterPlaceholder('cs2')).toBe('Filtrer (pseudo, SteamID, ID #userid…');
    expect(filterPlaceholder('minecraft')).toBe('Filtrer (pseudo, SteamID, ID…');
  });

  it.each([
    ['en', 'cs2', 'Filter (name, SteamID, ID #userid…)'],
    ['en', 'minecraft', 'Filter (name, SteamID, ID…)'],
    ['ja', 'cs2', '絞り込み（名前、SteamID、ID、#userid…）'],
    ['ar', 'minecraft', 'تصفية (الاسم، SteamID، المعرّف…)'],
    // The Latin "#userid" keeps its sign before the word inside the Arabic hint.
    ['ar', 'cs2', 'تصفية (الاسم، SteamID، المعرّف، \u2066#userid\u2069…)'],
    ['fr', 'cs2', 'Filtrer (pseudo, SteamID, ID #userid…'],
  ] as const)('hints the filter in %s for %s', (language, game, want) => inLanguage(language, () => expect(filterPlaceholder(game)).toBe(want)));

  it.each([[0, 'à l’instant'], [4999, 'à l’instant'], [5000, 'il y a 5 s'], [59000, 'il y a 59 s'], [125000, 'il y a 2 min']])('freshness %i', (ms, want) =>
    expect(freshnessText(ms).replace(/\s/g, ' ')).toBe(want));
});

describe('actions', () => {
  const player = (over: Partial<PlayerRow>): PlayerRow => ({ name: 'Neo', identifier: '7', steamId: '76561198000000009', playerUid: '000004D2', ping: null, sessionSeconds: null, address: null, team: null, ...over });

  it('cleans a reason', () => {
    expect(cleanReason('  say "hi"\r\nnow  ')).toBe('say hinow');
    expect(cleanReason('x'.repeat(250))).toHaveLength(200);
    expect(cleanReason(null)).toBe('');
  });

  it.each([
    ['minecraft', 'kick', { reason: 'spam' }, 'kick Neo spam'],
    ['minecraft', 'ban', {}, 'ban Neo'],
    ['minecraft', 'mute', {}, null],
    ['rust', 'kick', { reason: 'a"b' }, 'kick "76561198000000009" "ab"'],
    ['rust', 'ban', { reason: 'cheat', minutes: 2 }, 'banid 76561198000000009 "Neo" "cheat" 120'],
    ['cs2', 'kick', { reason: 'afk' }, 'kickid 7 afk'],
    ['source', 'ban', { minutes: 60 }, 'banid 60 7; writeid'],
    ['cs2', 'mute', { muteSeconds: '' }, 'sm_mute #7 300'],
    ['cs2', 'mute', { muteSeconds: '60"\n' }, 'sm_mute #7 60'],
    ['etlegacy', 'kick', {}, 'clientkick 7'],
    ['etlegacy', 'ban', {}, null],
    ['palworld', 'kick', {}, 'KickPlayer 76561198000000009'],
    ['palworld', 'ban', {}, 'BanPlayer 76561198000000009'],
    ['other', 'kick', {}, null],
  ] as const)('%s %s', (game, action, input, want) => expect(buildActionCommand(game, action, player({}), input)).toBe(want));

  it('falls back to the name or the UID', () => {
    expect(buildActionCommand('rust', 'kick', player({ steamId: null }), {})).toBe('kick "Neo" ""');
    expect(buildActionCommand('palworld', 'ban', player({ steamId: null }), {})).toBe('BanPlayer 000004D2');
    expect(unsupportedText('mute', 'minecraft')).toBe('Mute natif indisponible pour minecraft. Installe un plugin (SourceMod / Essentials / uMod) ou utilise la console RCON manuellement.');
  });

  it('reads the ban length and the reply', () => {
    expect([banMinutes(''), banMinutes(' 30 '), banMinutes('-1'), banMinutes('abc')]).toEqual([0, 30, null, null]);
    expect(actionFeedback('Kicked Neo', 'kick Neo')).toBe('Kicked Neo');
    expect(actionFeedback('', 'kick Neo')).toBe('kick Neo');
    expect(actionFeedback('x'.repeat(140), 'kick Neo')).toBe('kick Neo');
  });

  it.each([
    ['serveur non connecté — utilise rcon_connect d\'abord', true], ['write: Broken pipe', true], ['Connection reset by peer', true], ['early eof', true],
    ['Unknown command', false], ['Timeout', false],
  ])('connection lost %s', (msg, want) => expect(isConnectionLost(msg)).toBe(want));
});

describe('Minecraft details', () => {
  const entity = 'Neo has the following entity data: {Health: 17.5f, foodLevel: 18, XpLevel: 3, XpTotal: 27, Attributes: [{id: "minecraft:max_health", base: 24.0d}, {id: "minecraft:movement_speed", base: 0.1d}], Pos: [1.0d, 64.0d, -3.5d], UUID: [I; 1, 2, 3, 4], CustomName: \'a "b"\'}';

  it('reads vitals with the max-health attribute, or 20 without it', () => {
    expect(vitalsOf(entityFromReply(entity))).toEqual({ health: 17.5, maxHealth: 24, food: 18, xpLevel: 3, xpTotal: 27 });
    expect(vitalsOf(parseSnbt('{Health: 20.0f, Attributes: [{Name: "minecraft:generic.max_health", Base: 30.0d}]}')).maxHealth).toBe(30);
    expect(vitalsOf(parseSnbt('{Health: 5.0f}')).maxHealth).toBe(20);
  });

  it('lists an inventory, one item per slot', () => {
    const list = entityFromReply('Neo has the following entity data: [{Slot: 2b, id: "minecraft:diamond_sword", count: 1}, {Slot: 0b, id: "minecraft:oak_log", Count: 64b}, {Slot: 0b, id: "minecraft:stone", count: 1}]');
    expect(inventoryOf(list)).toEqual([
      { slot: 0, id: 'minecraft:oak_log', count: 64, label: 'Oak Log' },
      { slot: 2, id: 'minecraft:diamond_sword', count: 1, label: 'Diamond Sword' },
    ]);
    expect(itemLabel('minecraft:ender_pearl')).toBe('Ender Pearl');
  });

  it.each([
    ['invalid packet size: 3', NBT_TRUNCATED],
    ['read body: early eof', NBT_TRUNCATED],
    ['serveur non connecté — utilise rcon_connect d\'abord', NBT_CONNECTION_LOST],
    ['No entity was found', NBT_NO_ENTITY],
    ['Unknown or incomplete command, see below for error', NBT_REFUSED],
    ['bizarre', 'NBT illisible (bizarre)'],
  ])('error %s', (error, want) => expect(nbtErrorText(error)).toBe(want));

  it('refuses a reply without entity data and malformed NBT', () => {
    expect(() => entityFromReply('No entity was found')).toThrow(NBT_NO_ENTITY);
    expect(() => entityFromReply('Neo has the following entity data: {Health: ')).toThrow(/^NBT illisible \(/);
    expect(() => parseSnbt('['.repeat(100))).toThrow(/profonde/);
  });

  it('reads the server files', () => {
    expect(parseOps('[{"uuid":"u1","name":"Neo","level":4},{"bad":1}]')).toEqual([{ uuid: 'u1', name: 'Neo', level: 4 }]);
    expect(parseBans('[{"uuid":"u2","name":"Bad","reason":"cheat","expires":"forever","source":"Server"}]')[0].reason).toBe('cheat');
    expect(parseUserCache('not json')).toEqual([]);
    expect(levelName('motd=x\nlevel-name=monde\n')).toBe('monde');
    expect(levelName('motd=x')).toBe('world');
    expect(statsFolders('monde')).toContain('data/world/players/stats');
    expect(statsFolders('world')).toHaveLength(6);
  });

  it('sums a statistics file', () => {
    const file = JSON.stringify({ stats: {
      'minecraft:custom': { 'minecraft:walk_one_cm': 123456, 'minecraft:damage_dealt': 155, 'minecraft:damage_taken': 40, 'minecraft:play_time': 7200, 'minecraft:jump': 9, 'minecraft:mob_kills': 4, 'minecraft:player_kills': 2, 'minecraft:deaths': 3 },
      'minecraft:mined': { 'minecraft:stone': 10, 'minecraft:dirt': 5 },
      'minecraft:killed': { 'minecraft:zombie': 3, 'minecraft:spider': 1 },
      'minecraft:killed_by': { 'minecraft:player': 1, 'minecraft:creeper': 2 },
      'minecraft:used': { 'minecraft:diamond_sword': 40, 'minecraft:bow': 3, 'minecraft:bread': 8 },
    } });
    const stats = statsFromFile(file, advancementCount('{"minecraft:story/root":{"done":true},"minecraft:recipes/x":{"done":true},"minecraft:story/b":{"done":false},"DataVersion":3465}'))!;
    expect(stats).toMatchObject({ blocksMined: 15, mobKills: 4, playerKills: 2, deaths: 3, pvpDeaths: 1, pveDeaths: 2, playMinutes: 6, jumps: 9, advancements: 1 });
    expect(stats.weapons).toEqual([['diamond_sword', 40], ['bow', 3]]);
    expect(stats.topMobs[0]).toEqual(['zombie', 3]);
    expect([walkKm(stats.walkCm), damageText(stats.damageDealt), playTimeText(45), playTimeText(90)]).toEqual(['1.23', '15.5', '45 min', '1.5 h']);
    expect(statsFromFile('{}')).toBeNull();
  });
});
