import { describe, expect, it } from 'vitest';
import { applyLines, emptyMatch, FEED_LIMIT, matchTable, parseLogLine, parseStatus, takeChunk, tailStart, teamName, weaponLabel } from './etlegacy';

describe('ETLegacy status', () => {
  it('reads the map and the rows, colour codes removed', () => {
    const text = [
      'map: oasis',
      'num score ping name            lastmsg address               qport rate',
      '--- ----- ---- --------------- ------- --------------------- ----- -----',
      '  0    12   48 ^1Red ^7Baron        0 127.0.0.1:27960        1234 25000',
      '  1    -3    0 OmniBot              0 bot                       0 16384',
      '  2     0  999 Host                 0 localhost                 0 25000',
      'garbage line',
    ].join('\n');
    expect(parseStatus(text)).toEqual({
      map: 'oasis',
      players: [
        { slot: 0, score: 12, ping: 48, name: 'Red Baron' },
        { slot: 1, score: -3, ping: 0, name: 'OmniBot' },
        { slot: 2, score: 0, ping: 999, name: 'Host' },
      ],
    });
  });
});

describe('ETLegacy log lines', () => {
  it('parses each kind of line', () => {
    const cases: [string, unknown][] = [
      ['  1:23 Kill: 0 1 10: ^1Alice killed Bob by MOD_MP40', { kind: 'kill', attacker: 0, victim: 1, weapon: 'Mp40', attackerName: 'Alice', victimName: 'Bob', suicide: false }],
      ['Kill: 1022 3 37: <world> killed Carl by MOD_FALLING', { kind: 'kill', attacker: 1022, victim: 3, weapon: 'Falling', attackerName: '<world>', victimName: 'Carl', suicide: true }],
      ['Kill: 2 2 5: Dan killed Dan by MOD_GRENADE_LAUNCHER', { kind: 'kill', attacker: 2, victim: 2, weapon: 'Grenade Launcher', attackerName: 'Dan', victimName: 'Dan', suicide: true }],
      ['12:01 ClientUserinfoChanged: 4 n\\^2Eve\\t\\2\\c\\1', { kind: 'userinfo', slot: 4, name: 'Eve', team: 2 }],
      ['ClientDisconnect: 4', { kind: 'disconnect', slot: 4 }],
      ['say: Alice: gg all', { kind: 'chat', team: false, name: 'Alice', text: 'gg all' }],
      ['sayteam: Bob: push left', { kind: 'chat', team: true, name: 'Bob', text: 'push left' }],
      ['  0:00 InitGame: \\g_gametype\\5\\mapname\\oasis', { kind: 'init' }],
      ['Exit: Timelimit hit.', { kind: 'exit', text: 'Timelimit hit.' }],
      ['ClientBegin: 3', null],
    ];
    for (const [line, event] of cases) expect(parseLogLine(line)).toEqual(event);
    expect(weaponLabel('MOD_PANZERFAUST')).toBe('Panzerfaust');
    expect([1, 2, 3, 0].map(teamName)).toEqual(['Axis', 'Allies', 'Spectateur', '']);
  });

  it('scores kills, deaths and suicides; slot 1022 costs the victim 2 points', () => {
    const match = applyLines(emptyMatch(), [
      'Kill: 0 1 10: Alice killed Bob by MOD_MP40',
      'Kill: 0 1 10: Alice killed Bob by MOD_THOMPSON',
      'Kill: 1 0 10: Bob killed ^3alice by MOD_MP40',
      'Kill: 1022 2 37: <world> killed Carl by MOD_FALLING',
    ]);
    const rows = matchTable(match.stats);
    expect(rows.map((r) => [r.name, r.kills, r.deaths, r.suicides, r.points])).toEqual([
      ['Alice', 2, 1, 0, 5],
      ['Bob', 1, 2, 0, 1],
      ['Carl', 0, 1, 1, -2],
    ]);
    expect(rows[0].weapons).toEqual({ Mp40: 1, Thompson: 1 });
    expect(rows[0].kd).toBe(2);
    expect(match.feed[0].victimName).toBe('Carl');
  });

  it('keeps the 60 newest kills and clears the match on InitGame', () => {
    const lines = Array.from({ length: 70 }, (_, i) => `Kill: 0 1 10: A${i} killed B by MOD_MP40`);
    const match = applyLines(emptyMatch(), lines);
    expect(match.feed).toHaveLength(FEED_LIMIT);
    expect(match.feed[0].attackerName).toBe('A69');
    const cleared = applyLines(match, ['ClientUserinfoChanged: 0 n\\A\\t\\1', 'InitGame: \\x\\y']);
    expect(cleared.feed).toEqual([]);
    expect(cleared.stats).toEqual({});
    expect(cleared.teams).toEqual({ 0: 1 });
  });
});

describe('log follower', () => {
  it('skips the first line, carries partial lines and drops the carry on a reset', () => {
    let step = takeChunk(tailStart(), { content: 'half line\nfirst full\nsecond', nextOffset: 30, reset: false });
    expect(step.lines).toEqual(['first full']);
    expect(step.state).toEqual({ offset: 30, carry: 'second', skipFirst: false });
    step = takeChunk(step.state, { content: ' part\r\nthird\n', nextOffset: 50, reset: false });
    expect(step.lines).toEqual(['second part', 'third']);
    step = takeChunk({ ...step.state, carry: 'stale' }, { content: 'after reset\n', nextOffset: 12, reset: true });
    expect(step.lines).toEqual(['after reset']);
    expect(step.state.offset).toBe(12);
    // Nothing complete yet: the first line waits to be skipped.
    step = takeChunk(tailStart(), { content: 'no newline', nextOffset: 10, reset: false });
    expect(step.lines).toEqual([]);
    expect(step.state.skipFirst).toBe(true);
  });
});
