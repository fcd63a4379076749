// The live list read from a media server on loopback.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loopbackMediaServer } from '../testing';
import { fetchLiveStreams } from './live';

let server: Awaited<ReturnType<typeof loopbackMediaServer>>;
let answer: { status: number; body: string } = { status: 200, body: '{}' };

beforeAll(async () => {
  server = await loopbackMediaServer(() => answer);
});
afterAll(() => server.close());

describe('live list', () => {
  it('reads the streams of "/api/streams/live", skipping entries without a stream id', async () => {
    answer = { status: 200, body: JSON.stringify({ streams: [{ customStreamId: 'a-1', streamerName: 'A', viewerCount: 3 }, { title: 'no id' }, null, 'x'] }) };
    const lives = await fetchLiveStreams();
    expect(server.paths.at(-1)).toBe('/api/streams/live');
    expect(lives).toEqual([{ customStreamId: 'a-1', streamerName: 'A', title: '', game: '', quality: '', startTime: '', streamerUserId: null, viewerCount: 3, thumbnail: null }]);
  });

  it.each([
    ['no list', '{"streams": "none"}'],
    ['an empty object', '{}'],
  ])('an answer with %s is an empty list', async (_n, body) => {
    answer = { status: 200, body };
    expect(await fetchLiveStreams()).toEqual([]);
  });

  it('a status other than 2xx fails with "HTTP {status}"', async () => {
    answer = { status: 503, body: '{}' };
    await expect(fetchLiveStreams()).rejects.toThrow('HTTP 503');
  });

  it('an aborted request fails without an answer', async () => {
    answer = { status: 200, body: '{"streams": []}' };
    const ctl = new AbortController();
    ctl.abort();
    await expect(fetchLiveStreams(ctl.signal)).rejects.toThrow();
  });
});
