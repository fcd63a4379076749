// Uploads of recorded broadcasts against a real HTTP server on loopback.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { clampDelay, createDelayPipeline } from './delay';
import { MAX_RECORDINGS, uploadRecording, useRecordingsStore } from './recordings';

let base = '';
let answer: (req: IncomingMessage, res: ServerResponse) => void = () => undefined;
const received: { url: string; type: string | undefined; size: number }[] = [];
const server = createServer((req, res) => {
  res.setHeader('Access-Control-Allow-Origin', '*');
  res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
  if (req.method === 'OPTIONS') return void res.end();
  let size = 0;
  req.on('data', (c: Buffer) => (size += c.length));
  req.on('end', () => {
    received.push({ url: req.url ?? '', type: req.headers['content-type'], size });
    answer(req, res);
  });
});

beforeAll(() => new Promise<void>((r) => server.listen(0, '127.0.0.1', () => ((base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`), r()))));
afterAll(() => new Promise<void>((r) => server.close(() => r())));
beforeEach(() => {
  received.length = 0;
  useRecordingsStore.getState().actions.reset();
});

const add = () =>
  useRecordingsStore.getState().actions.add({
    blob: new Blob([new Uint8Array(2048)], { type: 'video/webm' }), mimeType: 'video/webm', durationMs: 61234.6, game: 'Rocket League', title: 'Finale & co', description: 'gg', streamerName: 'Zed', startedAt: 1,
  });
const rec = (id: string) => useRecordingsStore.getState().recordings.find((r) => r.id === id)!;

describe('recording upload', () => {
  it('posts the file with its details and keeps the server path', async () => {
    answer = (_req, res) => res.end(JSON.stringify({ ok: true, remotePath: 'recordings/7/1.bin' }));
    const r = add();
    await uploadRecording(r.id, '7', 'Zed', base);
    const u = new URL(received[0]!.url, base);
    expect(u.pathname).toBe('/api/recordings/upload');
    expect([...u.searchParams.keys()]).toEqual(['userId', 'pseudo', 'mime', 'title', 'description', 'game', 'durationMs']);
    expect(Object.fromEntries(u.searchParams)).toMatchObject({ userId: '7', pseudo: 'Zed', mime: 'video/webm', title: 'Finale & co', game: 'Rocket League', durationMs: '61235' });
    expect(received[0]).toMatchObject({ type: 'application/octet-stream', size: 2048 });
    expect(rec(r.id)).toMatchObject({ status: 'uploaded', uploadedPct: 100, remotePath: 'recordings/7/1.bin', blob: null, errorReason: null });
  });

  it.each([
    ['a refusal names its status', (_q: IncomingMessage, res: ServerResponse) => ((res.statusCode = 413), res.end('trop gros')), 'Upload échoué (HTTP 413)'],
    ['an answer that is not JSON', (_q: IncomingMessage, res: ServerResponse) => res.end('<html>'), 'Réponse serveur invalide'],
    ['a connection cut mid-way', (q: IncomingMessage) => q.socket.destroy(), 'Serveur temps réel injoignable : la diffusion est indisponible.'],
  ])('%s leaves the recording failed with its reason', async (_case, reply, reason) => {
    answer = reply;
    const r = add();
    await uploadRecording(r.id, '7', 'Zed', base);
    expect(rec(r.id)).toMatchObject({ status: 'failed', errorReason: reason });
    expect(rec(r.id).blob).not.toBeNull();
  });

  it('keeps the newest 50', () => {
    const ids = Array.from({ length: MAX_RECORDINGS + 2 }, () => add().id);
    const kept = useRecordingsStore.getState().recordings.map((r) => r.id);
    expect(kept).toHaveLength(MAX_RECORDINGS);
    expect(kept[0]).toBe(ids.at(-1));
    expect(kept).not.toContain(ids[0]);
  });
});

describe('streamer delay', () => {
  it.each([
    [45, 30],
    [-2, 0],
    [12.5, 12.5],
    [Number.NaN, 0],
  ])('%s s is held to %s s', (s, held) => expect(clampDelay(s)).toBe(held));

  it('passes the stream through without a delay', async () => {
    const input = { getVideoTracks: () => [], getAudioTracks: () => [] } as unknown as MediaStream;
    expect((await createDelayPipeline(input, 0)).output).toBe(input);
  });
});
