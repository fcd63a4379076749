import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearManifestCache, freshness, MANIFEST_TTL_MS, newestMinecraftRelease, parsePlayerCount, parseVersion, pushCount, sparkPath, statsGame, uptimeText } from './serverStats';

describe('server statistics block', () => {
  it('reads the player count of each game', () => {
    const cases: [string, string, unknown][] = [
      ['minecraft', 'There are 3 of a max of 20 players online: a, b, c', { players: 3, max: 20, bots: null, uptimeSeconds: null }],
      ['minecraft', 'There are 2/10 players online:', { players: 2, max: 10, bots: null, uptimeSeconds: null }],
      ['rust', '{"Hostname":"x","Players":4,"MaxPlayers":50,"Uptime":3600}', { players: 4, max: 50, bots: null, uptimeSeconds: 3600 }],
      ['cs2', 'hostname: x\nplayers  : 5 humans, 2 bots (16/0 max) (not hibernating)', { players: 5, max: 16, bots: 2, uptimeSeconds: null }],
      ['source', 'players : 1 human (24 max)', { players: 1, max: 24, bots: 0, uptimeSeconds: null }],
      ['rust', 'not json', null],
      ['minecraft', 'Unknown command', null],
    ];
    for (const [game, text, count] of cases) expect(parsePlayerCount(statsGame(game), text)).toEqual(count);
  });

  it('keeps 24 counts and draws them', () => {
    let history: number[] = [];
    for (let i = 0; i < 30; i += 1) history = pushCount(history, i);
    expect(history).toHaveLength(24);
    expect(history[0]).toBe(6);
    expect(sparkPath([0, 2], 10, 10)).toBe('M0.0,10.0 L10.0,0.0');
    expect(sparkPath([], 10, 10)).toBe('');
  });

  it('reads versions and compares them with the newest release', () => {
    expect(parseVersion('minecraft', 'This server is running Paper version 1.21.1-119 (MC: 1.21.1)')).toBe('1.21.1');
    expect(parseVersion('rust', '{"Version":2590}')).toBe('2590');
    const cases: [string, string, string][] = [
      ['1.21.4', '1.21.4', 'latest'],
      ['1.21.3', '1.21.4', 'recent'],
      ['1.21.2', '1.21.4', 'recent'],
      ['1.21.1', '1.21.4', 'outdated'],
      ['1.21', '1.21.2', 'recent'],
      ['1.20.6', '1.21.4', 'outdated'],
      ['abc', '1.21.4', 'outdated'],
    ];
    for (const [current, newest, want] of cases) expect(freshness(current, newest)).toBe(want);
    expect([uptimeText(420), uptimeText(5 * 3600 + 720), uptimeText(3 * 86400 + 4 * 3600)]).toEqual(['7 min', '5 h 12 min', '3 j 4 h']);
  });
});

describe('version manifest', () => {
  afterEach(clearManifestCache);

  it('is read once per 30 minutes and refused when unreadable', async () => {
    const fetcher = vi.fn(async () => new Response(JSON.stringify({ latest: { release: '1.21.4', snapshot: '25w01a' } })));
    expect(await newestMinecraftRelease('https://manifest.test/v.json', 1000, fetcher)).toBe('1.21.4');
    expect(await newestMinecraftRelease('https://manifest.test/v.json', 1000 + MANIFEST_TTL_MS - 1, fetcher)).toBe('1.21.4');
    expect(fetcher).toHaveBeenCalledTimes(1);
    await newestMinecraftRelease('https://manifest.test/v.json', 1000 + MANIFEST_TTL_MS + 1, fetcher);
    expect(fetcher).toHaveBeenCalledTimes(2);
    clearManifestCache();
    const broken = vi.fn(async () => new Response('{}'));
    await expect(newestMinecraftRelease('https://manifest.test/v.json', 0, broken)).rejects.toThrow('manifeste des versions illisible');
  });
});
