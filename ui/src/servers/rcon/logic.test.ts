import { beforeEach, describe, expect, it } from 'vitest';
import { guessGame, defaultPort } from './games';
import {
  decodePwb64, extractPlayerNames, lineClass, portAfterGameChange, quickCommands, rconFormError, readRconCache, replyLines, splitConnection, visibleLines,
  writeRconCache, LINE_CLASSES,
} from './logic';
import { parseFlavourVersion, serverState, shownVersion, versionCommand } from './probe';
import { latencyBars } from '../../parties';

describe('configuration form', () => {
  it.each([
    ['203.0.113.7', { host: '203.0.113.7', port: null }],
    ['203.0.113.7:27016', { host: '203.0.113.7', port: 27016 }],
    ['[2001:db8::1]:25575', { host: '[2001:db8::1]', port: 25575 }],
    ['2001:db8::1:27015', { host: '2001:db8::1', port: 27015 }],
    ['play.example.org:99999', { host: 'play.example.org', port: null }],
    ['', { host: '', port: null }],
    [null, { host: '', port: null }],
  ])('splits %s at its last colon', (text, want) => expect(splitConnection(text)).toEqual(want));

  it('gives the game default port when the connection text has none', () => {
    const conn = splitConnection('203.0.113.7');
    expect(conn.port ?? defaultPort('minecraft')).toBe(25575);
  });

  it.each([
    [null, 'cs2'], ['', 'cs2'], ['etlegacy', 'etlegacy'], ['wolfenstein-et', 'etlegacy'], ['et', 'etlegacy'], ['enemyterritory', 'etlegacy'],
    ['cs2', 'cs2'], ['csgo', 'cs2'], ['minecraft', 'minecraft'], ['mc-survie', 'minecraft'], ['rust', 'rust'], ['palworld', 'palworld'],
    ['tf2', 'source'], ['gmod', 'source'], ['l4d2', 'source'], ['valheim', 'other'],
  ])('guesses the console game of slug %s', (slug, game) => expect(guessGame(slug)).toBe(game));

  it.each([
    ['cs2', 'minecraft', '27015', '25575'],
    ['cs2', 'minecraft', '30000', '30000'],
    ['cs2', 'rust', '', '28016'],
    ['minecraft', 'etlegacy', '25575', '27960'],
  ])('switching %s to %s with port %s gives %s', (from, to, port, want) => expect(portAfterGameChange(from, to, port)).toBe(want));

  it.each([
    [{ host: ' ', port: '27015', password: 'x', hasStored: false }, 'Adresse host requise.'],
    [{ host: 'h'.repeat(121), port: '27015', password: 'x', hasStored: false }, 'Adresse host trop longue.'],
    [{ host: 'h'.repeat(120), port: '0', password: 'x', hasStored: false }, 'Port invalide (1–65535).'],
    [{ host: 'host', port: '65536', password: 'x', hasStored: false }, 'Port invalide (1–65535).'],
    [{ host: 'host', port: '27015', password: '', hasStored: false }, 'Mot de passe RCON requis pour la première configuration.'],
    [{ host: 'host', port: '27015', password: '', hasStored: true }, null],
  ])('checks the form %#', (form, want) => expect(rconFormError(form)).toBe(want));
});

describe('local cache', () => {
  beforeEach(() => localStorage.clear());
  it('never writes a password and reads an earlier version\'s pwb64', () => {
    localStorage.setItem('qu3nzo:rconCfg:7', JSON.stringify({ game: 'rust', host: 'h', port: 28016, pwb64: btoa(String.fromCharCode(...new TextEncoder().encode('pässword'))) }));
    const read = readRconCache(7);
    expect(read.cache).toEqual({ game: 'rust', host: 'h', port: 28016 });
    expect(read.legacyPassword).toBe('pässword');
    writeRconCache(7, { game: 'rust', host: 'h', port: 28016 });
    expect(JSON.parse(localStorage.getItem('qu3nzo:rconCfg:7')!)).toEqual({ game: 'rust', host: 'h', port: 28016 });
    expect(readRconCache(7).legacyPassword).toBeNull();
  });
  it('ignores a broken entry or a pwb64 that is not base64 of UTF-8', () => {
    localStorage.setItem('qu3nzo:rconCfg:8', '{oops');
    expect(readRconCache(8)).toEqual({ cache: null, legacyPassword: null });
    expect(decodePwb64('%%%')).toBeNull();
    expect(decodePwb64(btoa('\xff\xfe'))).toBeNull();
  });
});

describe('console lines', () => {
  it.each([
    ['> status', 'cmd'],
    ['[erreur] Pas de session RCON', 'error'],
    ['Fatal error loading map', 'error'],
    ['java.lang.NullPointerException', 'info'],
    ['Exception in thread main', 'error'],
    ['Failed to bind port', 'error'],
    ['[WARN] low memory', 'warn'],
    ['Warning: slow tick', 'warn'],
    ['<Alice> hello', 'chat'],
    ['[ALL] Bob: gg', 'chat'],
    ['12:01:33 <Carol> hi', 'chat'],
    ['Alice joined the game', 'event'],
    ['Client connected: 127.0.0.1', 'event'],
    ['Bob disconnected', 'event'],
    ['hostname: Test', 'info'],
  ])('%s is %s', (line, cls) => expect(lineClass(line)).toBe(cls));

  it('appends the non-empty lines of a reply, or "(réponse vide)"', () => {
    expect(replyLines('a\n\nb')).toEqual(['a', 'b']);
    expect(replyLines('a\r\n   \r\nb\r\n')).toEqual(['a', 'b']);
    expect(replyLines('')).toEqual(['(réponse vide)']);
  });

  it('shows the last lines through the filters and counts the hidden ones', () => {
    const lines = Array.from({ length: 400 }, (_, i) => (i % 2 ? `> cmd ${i}` : `info ${i}`));
    expect(visibleLines(lines, 300, new Set(LINE_CLASSES), '').shown).toHaveLength(300);
    const onlyCmd = visibleLines(lines, 100, new Set(['cmd'] as const), '');
    expect(onlyCmd.shown).toHaveLength(50);
    expect(onlyCmd.hidden).toBe(50);
    expect(visibleLines(lines, 800, new Set(LINE_CLASSES), 'CMD 39').shown).toEqual(['> cmd 39', '> cmd 391', '> cmd 393', '> cmd 395', '> cmd 397', '> cmd 399']);
  });

  it('offers each game its quick commands, an argument awaited after a space', () => {
    expect(quickCommands('cs2').find((q) => q.label === 'ban 60min')).toEqual({ label: 'ban 60min', text: 'banid 60 ', danger: true });
    expect(quickCommands('etlegacy').find((q) => q.label === 'cp (popup)')?.text).toBe('cp ');
    expect(quickCommands('palworld').map((q) => q.label)).toContain('Shutdown 30');
    expect(quickCommands('other').map((q) => q.label)).toEqual(['status', 'kick', 'ban']);
  });
});

describe('player names', () => {
  it.each([
    ['cs2', '# userid name uniqueid\n#      2 "Alice"   STEAM_1:0:1 00:10\n#  3 "Bob the \\"Great"  BOT\nhostname: x', ['Alice', 'Bob the \\"Great']],
    ['minecraft', 'There are 2 of a max of 20 players online: Steve, Alex', ['Steve', 'Alex']],
    ['minecraft', 'There are 0 of a max of 20 players online:', []],
    ['rust', 'SteamID DisplayName\n76561198000000001 "Rusty" 50ms\n76561198000000002 "Nail Gun" 60ms', ['Rusty', 'Nail Gun']],
    ['etlegacy', 'map: oasis\nnum score ping name            lastmsg address               qport rate\n--- ----- ---- --------------- ------- --------------------- ----- -----\n  0     5   48 ^1Red^7Baron          0 127.0.0.1:27960        1234 25000\n  1     0    0 ^4Blue Moon          50 bot                     0 16384',
      ['RedBaron', 'Blue Moon']],
    ['palworld', 'name,playeruid,steamid\nPal, Tamer,1234,76561198000000001\nSolo,99,76561198000000002', ['Pal, Tamer', 'Solo']],
  ])('reads the %s reply', (game, reply, want) => expect(extractPlayerNames(game, reply)).toEqual(want));
});

describe('row probe', () => {
  it.each([
    ['minecraft', 'This server is running Paper version git-Paper-196 (MC: 1.20.1) (Implementing API version 1.20.1-R0.1-SNAPSHOT)', 'Paper', '1.20.1'],
    ['minecraft', 'This server is running CraftBukkit version 3871-Spigot-d2eba2c (MC: 1.20.4)', 'Spigot', '1.20.4'],
    ['minecraft', 'This server is running CraftBukkit version 4.2 for 1.19', 'Bukkit', '4.2'],
    ['minecraft', 'NeoForge 21.0.143 on 1.21', 'NeoForge', '21.0.143'],
    ['minecraft', 'Forge 47.2.0 on 1.20.1', 'Forge', '47.2.0'],
    ['minecraft', 'Unknown command', null, null],
    ['rust', '{"Hostname":"x","BuildVersion":"2509","Players":0}', 'Rust', '2509'],
    ['rust', 'not json "BuildVersion": "2510"', 'Rust', '2510'],
    ['cs2', 'anything', null, null],
  ])('reads the %s version reply %#', (game, reply, flavour, version) => expect(parseFlavourVersion(game, reply)).toEqual({ flavour, version }));

  it('asks the version only of Minecraft and Rust', () => {
    expect([versionCommand('minecraft'), versionCommand('rust'), versionCommand('cs2'), versionCommand('etlegacy')]).toEqual(['version', 'serverinfo', null, null]);
  });

  it('shows a version only when it looks like a dotted number', () => {
    expect([shownVersion('1.20.1'), shownVersion('2509'), shownVersion(null), shownVersion('v2.81')]).toEqual(['1.20.1', null, null, 'v2.81']);
  });

  it.each([[null, 0], [0, 4], [49, 4], [50, 3], [99, 3], [100, 2], [199, 2], [200, 1], [3000, 1]])('ping %s gives %s bars', (ping, bars) => expect(latencyBars(ping)).toBe(bars));

  const party = (over: Partial<{ partyType: string; status: string; currentCount: number; rconConfigId: number | null }>) =>
    ({ id: 1, partyType: 'dedicated', status: 'open', currentCount: 2, rconConfigId: 3, ...over });
  const probe = (online: boolean) => ({ online, pingMs: online ? 20 : null, flavour: null, version: null, checkedAt: 0 });
  it.each([
    [party({ partyType: 'community' }), undefined, null],
    [party({ rconConfigId: null }), undefined, 'noRcon'],
    [party({}), undefined, 'checking'],
    [party({}), probe(false), 'offline'],
    [party({ status: 'full' }), probe(true), 'full'],
    [party({ currentCount: 0 }), probe(true), 'idle'],
    [party({ partyType: 'dedicated_local' }), probe(true), 'online'],
  ])('reads the server state %#', (p, r, want) => expect(serverState(p, r)).toBe(want));
});
