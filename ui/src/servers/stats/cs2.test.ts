import { describe, expect, it } from 'vitest';
import { defaultThresholds } from '../../parties';
import { buildCs2Board, cs2LogScript, cs2Table, DEFAULT_CS2_WEIGHTS, readCs2Weights, steamId64 } from './cs2';

const LOG = [
  'L 01/02/2025 - 20:00:00: Loading map "de_inferno"',
  'L 01/02/2025 - 20:00:05: Started map "de_dust2"',
  'L 01/02/2025 - 20:01:00: "Ann<2><[U:1:100]><CT>" [10 20 30] killed "Ben<3><[U:1:200]><TERRORIST>" [1 2 3] with "ak47" (headshot)',
  'L 01/02/2025 - 20:01:05: "Ann<2><[U:1:100]><CT>" [10 20 30] killed "Ben<3><[U:1:200]><TERRORIST>" [1 2 3] with "deagle"',
  'L 01/02/2025 - 20:01:06: "Cid<4><[U:1:300]><CT>" assisted killing "Ben<3><[U:1:200]><TERRORIST>"',
  'L 01/02/2025 - 20:01:07: "Ben<3><[U:1:200]><TERRORIST>" [1 2 3] killed "Cid<4><[U:1:300]><CT>" [4 5 6] with "glock"',
  'L 01/02/2025 - 20:01:08: "Ann<2><[U:1:100]><CT>" [1 1 1] killed "Bot Zed<5><BOT><TERRORIST>" [2 2 2] with "ak47"',
  'L 01/02/2025 - 20:01:09: "Ann<2><[U:1:100]><CT>" [1 1 1] attacked "Ben<3><[U:1:200]><TERRORIST>" [2 2 2] with "ak47" (damage "27") (damage_armor "0") (health "73") (armor "0") (hitgroup "head")',
  'L 01/02/2025 - 20:02:00: Team "CT" scored "3" with "2" players',
  'L 01/02/2025 - 20:02:00: Team "TERRORIST" scored "1" with "2" players',
  'L 01/02/2025 - 20:03:00: "Ben<3><[U:1:200]><TERRORIST>" disconnected (reason "Disconnect")',
].join('\n');

describe('CS2 scoreboard', () => {
  it('builds players, map, scores and weapons; bot kills do not count', () => {
    const board = buildCs2Board(LOG);
    expect(board.map).toBe('de_dust2');
    expect(board.score).toEqual({ ct: 3, t: 1 });
    const ann = board.players[`s:${steamId64('[U:1:100]')}`];
    expect(ann).toMatchObject({ name: 'Ann', kills: 2, headshots: 1, deaths: 0, team: 'CT', hitgroups: { head: 1, body: 0, other: 0 } });
    expect(ann.positions.de_dust2).toEqual([[10, 20, 30], [10, 20, 30]]);
    expect(board.weapons).toEqual({ ak47: 1, deagle: 1, glock: 1 });
    expect(Object.values(board.players).some((p) => p.name === 'Bot Zed')).toBe(false);
    expect(board.players[`s:${steamId64('[U:1:200]')}`].online).toBe(false);
    expect(board.maps.de_dust2).toEqual({ kills: 3, ct: 3, t: 1 });
  });

  it('scores with the weights and sorts by points, kills, then name', () => {
    const board = buildCs2Board(LOG);
    const rows = cs2Table(board, DEFAULT_CS2_WEIGHTS, { basis: 'points', thresholds: defaultThresholds('points') });
    expect(rows.map((r) => [r.name, r.points])).toEqual([['Ann', 4], ['Ben', 0], ['Cid', -0.5]]);
    const byRatio = cs2Table(board, { kill: 1, assist: 0, death: 0 }, { basis: 'ratio', thresholds: defaultThresholds('ratio') });
    expect(byRatio.map((r) => r.name)).toEqual(['Ann', 'Ben', 'Cid']);
    expect(byRatio[0].division.label).toBe('Argent III');
  });

  it('converts ids, reads weights and quotes the folder as one argument', () => {
    expect(steamId64('STEAM_0:1:5')).toBe('76561197960265739');
    expect(steamId64('BOT')).toBeNull();
    expect(readCs2Weights({ wKill: 3, wAssist: null, wDeath: null })).toEqual({ kill: 3, assist: 0.5, death: 1 });
    expect(readCs2Weights({ wKill: null, wAssist: null, wDeath: null })).toEqual(DEFAULT_CS2_WEIGHTS);
    expect(cs2LogScript("game/it's; rm -rf")).toContain("cd 'game/it'\\''s; rm -rf'");
  });
});
