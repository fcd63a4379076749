// The signalling client against a real socket server on loopback.
// @vitest-environment node
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { Server } from 'socket.io';
import { NOT_CONNECTED, SignalingClient } from './signalling';

let io: Server;
let url: string;
const seen: { event: string; args: unknown[]; socket: string }[] = [];

beforeAll(async () => {
  const http = createServer();
  io = new Server(http);
  io.on('connection', (socket) => {
    socket.onAny((event: string, ...args: unknown[]) => {
      const ack = typeof args.at(-1) === 'function' ? (args.pop() as () => void) : null;
      seen.push({ event, args, socket: socket.id });
      if (event === 'set-username') setTimeout(() => ack?.(), 50);
      if (event === 'register-stream') socket.emit('viewer-wants-to-join', { viewerId: 'v1', viewerCount: 1 });
    });
  });
  await new Promise<void>((r) => http.listen(0, '127.0.0.1', r));
  url = `ws://127.0.0.1:${(http.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((r) => io.close(() => r())));

const eventsOf = (socket: string | null) => seen.filter((s) => s.socket === socket);

describe('signalling client', () => {
  it('introduces itself by name, waits for the answer, then gives a positive id', async () => {
    const c = new SignalingClient(url);
    await c.connect('Zed', 42);
    expect(c.isConnected()).toBe(true);
    // The name was answered before connect resolved; the id follows it.
    expect(eventsOf(c.socketId())[0]).toMatchObject({ event: 'set-username', args: ['Zed'] });
    await vi.waitFor(() => expect(eventsOf(c.socketId()).map((e) => [e.event, e.args])).toEqual([
      ['set-username', ['Zed']],
      ['set-userid', [42]],
    ]));
    await c.connect('Zed', 42);
    expect(eventsOf(c.socketId())).toHaveLength(2);
    c.disconnect();
  });

  it.each([[0], [null], [-3]])('sends no id for %s', async (id) => {
    const c = new SignalingClient(url);
    await c.connect('Anon', id);
    expect(eventsOf(c.socketId()).map((e) => e.event)).toEqual(['set-username']);
    c.disconnect();
  });

  it('sends the stream events with their payloads and hears the server', async () => {
    const c = new SignalingClient(url);
    const joined = new Promise<unknown>((r) => c.on('viewer-wants-to-join', r));
    await c.connect('Zed', 7);
    c.registerStream({ customStreamId: 'zed-1', title: 'T' });
    expect(await joined).toEqual({ viewerId: 'v1', viewerCount: 1 });
    c.sendThumbnail('zed-1', 'data:image/jpeg;base64,AAA');
    c.sendOffer('v1', { type: 'offer', sdp: 'x' });
    c.sendIceCandidate('v1', { candidate: 'c' });
    c.modBan('zed-1', 9);
    c.stopStream();
    await new Promise((r) => setTimeout(r, 200));
    expect(eventsOf(c.socketId()).slice(2).map((e) => [e.event, e.args])).toEqual([
      ['register-stream', [{ customStreamId: 'zed-1', title: 'T' }]],
      ['stream-thumbnail', [{ streamId: 'zed-1', thumbnail: 'data:image/jpeg;base64,AAA' }]],
      ['webrtc-offer', [{ targetId: 'v1', offer: { type: 'offer', sdp: 'x' } }]],
      ['ice-candidate', [{ targetId: 'v1', candidate: { candidate: 'c' } }]],
      ['mod-ban', [{ streamId: 'zed-1', targetUserId: 9, reason: '' }]],
      ['stop-stream', []],
    ]);
    c.disconnect();
  });

  it('refuses to send while not connected', () => {
    const c = new SignalingClient(url);
    expect(() => c.stopStream()).toThrow(NOT_CONNECTED);
    expect(() => c.registerStream({})).toThrow(NOT_CONNECTED);
  });

  it('rejects when the server cannot be reached', async () => {
    const c = new SignalingClient('ws://127.0.0.1:1');
    await expect(c.connect('Zed')).rejects.toBeTruthy();
    expect(c.isConnected()).toBe(false);
  });
});
