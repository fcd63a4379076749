import { describe, expect, it } from 'vitest';
import { dockerLogsCommand, gameLogFolder, gameLogScript, onlinePlayers, parseGameLog, parseLogLine, shellQuote, steamIdOf } from './gameLog';

const L = (body: string) => `L 12/18/2026 - 20:15:03: ${body}`;
const A = '"Alice<2><[U:1:1001]><CT>"';
const B = '"Bob<3><STEAM_1:0:42><TERRORIST>"';
const BOT = '"Zed<4><BOT><TERRORIST>"';

describe('game log lines', () => {
  it.each([
    [L(`${A} [1 2 3] killed ${B} [4 5 6] with "ak47" (headshot)`), 'kill', 'Alice ☠ Bob · ak47 · headshot'],
    [L(`${A} killed ${BOT} with "awp"`), 'kill', 'Alice ☠ Zed · awp'],
    [L(`${A} [1 2 3] attacked ${B} [4 5 6] with "glock" (damage "26") (damage_armor "0") (health "74") (armor "0") (hitgroup "left leg")`), 'damage', 'Alice → Bob · jambe gauche · 26 dmg · glock'],
    [L(`${B} [1 2 3] committed suicide with "world"`), 'kill', "Bob s'est suicidé"],
    [L(`${B} triggered "Planted_The_Bomb" at bombsite A`), 'bomb', 'Bob a planté la bombe'],
    [L(`${A} triggered "Begin_Bomb_Defuse_With_Kit"`), 'bomb', 'Alice commence à désamorcer'],
    [L('Loading map "de_dust2"'), 'map', 'Map : de_dust2'],
    [L('Started map "de_inferno" (CRC "-1")'), 'map', 'Map : de_inferno'],
    [L('World triggered "Round_Start"'), 'round', '— Début de manche —'],
    [L('World triggered "Round_End"'), 'round', '— Fin de manche —'],
    [L('Team "CT" triggered "SFUI_Notice_CTs_Win" (CT "3") (T "2")'), 'round', 'Manche gagnée : CT (CT 3 – T 2)'],
    [L(`${A} say_team "rush b"`), 'chat', 'Alice (équipe) : rush b'],
    [L(`${B} say "gg"`), 'chat', 'Bob : gg'],
    [L('"Carl<5><[U:1:7]><>" connected, address "1.2.3.4:27005"'), 'connect', "Carl s'est connecté"],
    [L(`${B} disconnected (reason "Kicked by Console")`), 'connect', "Bob s'est déconnecté (Kicked by Console)"],
    [L('"Carl<5><[U:1:7]><Unassigned>" switched from team <Unassigned> to <CT>'), 'connect', 'Carl → équipe CT'],
    [L('server cvars start'), 'info', 'server cvars start'],
  ])('%s', (line, kind, text) => {
    const parsed = parseLogLine(line)!;
    expect(parsed.event).toEqual({ time: '20:15:03', kind, text });
  });
  it('skips blank lines and keeps lines without a time', () => {
    expect(parseLogLine('  \r')).toBeNull();
    expect(parseLogLine('plain text')?.event).toEqual({ time: null, kind: 'info', text: 'plain text' });
  });
  it.each([
    ['76561198000000001', '76561198000000001'],
    ['[U:1:42]', '[U:1:42]'],
    ['STEAM_1:0:42', 'STEAM_1:0:42'],
    ['BOT', null],
    ['1234', null],
  ])('the id %s reads %s', (id, out) => expect(steamIdOf(id)).toBe(out));
});

describe('roster', () => {
  it('keeps the latest name, team and state per user id and lists online players by team then name', () => {
    const log = [
      L('"Carl<5><[U:1:7]><>" connected, address "1.2.3.4:27005"'),
      L('"Carl<5><[U:1:7]><Unassigned>" switched from team <Unassigned> to <TERRORIST>'),
      L('"Bea<6><76561198000000001><>" STEAM USERID validated'),
      L('"Bea<6><76561198000000001><Unassigned>" switched from team <Unassigned> to <CT>'),
      L('"Zed<4><BOT><TERRORIST>" entered the game'),
      L('"Anna<8><[U:1:9]><>" entered the game'),
      L('"Anna<8><[U:1:9]><Unassigned>" switched from team <Unassigned> to <Spectator>'),
      L('"Old<9><[U:1:3]><CT>" entered the game'),
      L('"Old<9><[U:1:3]><CT>" disconnected (reason "Disconnect")'),
      L('"Carl2<5><[U:1:7]><TERRORIST>" say "renamed"'),
    ].join('\r\n');
    const { roster, events } = parseGameLog(log);
    expect(events).toHaveLength(10);
    expect(roster.get('5')).toEqual({ userid: '5', name: 'Carl2', steamId: '[U:1:7]', team: 'TERRORIST', bot: false, online: true });
    expect(roster.get('4')?.bot).toBe(true);
    expect(roster.get('9')?.online).toBe(false);
    expect(onlinePlayers(roster).map((p) => p.name)).toEqual(['Bea', 'Carl2', 'Zed', 'Anna']);
  });
});

describe('log commands', () => {
  it('refuses a container name that is not plain', () => {
    expect(() => dockerLogsCommand('mc; rm -rf /', 300, true)).toThrow("Nom de conteneur invalide ou introuvable dans l'état d'install.");
    expect(() => dockerLogsCommand('', 300, true)).toThrow();
  });
  it('tails the container with stderr merged, trying sudo on Linux', () => {
    expect(dockerLogsCommand('qzn-cs2_1.a', 100, false)).toBe('docker logs --tail 100 qzn-cs2_1.a 2>&1');
    expect(dockerLogsCommand('mc', 300, true)).toBe('docker logs --tail 300 mc 2>&1 || sudo -n docker logs --tail 300 mc 2>&1');
  });
  it('joins a relative data folder under the base path', () => {
    expect(gameLogFolder('cs2', 'data/cs2', '/srv/')).toBe('/srv/data/cs2/game/csgo/logs');
    expect(gameLogFolder('css', '/opt/css', '/srv')).toBe('/opt/css/cstrike/logs');
    expect(gameLogFolder('minecraft', '/opt/mc', '/srv')).toBeNull();
  });
  it('passes the folder as one literal argument', () => {
    expect(shellQuote(`a'b; "c"`)).toBe(`'a'\\''b; "c"'`);
    expect(gameLogScript(`/srv/x'; rm -rf /`, 800)).toContain(`d='/srv/x'\\''; rm -rf /'`);
    expect(gameLogScript('/srv/logs', 800)).toContain('tail -n 800 "$f"');
  });
});
