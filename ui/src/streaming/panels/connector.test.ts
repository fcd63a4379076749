import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { useAuthStore } from '../../shell/stores/auth';
import { ChatConnector, type ConnectorEvent } from './connector';

const row = (id: number, pseudo = 'bob', user_id = '7') => ({
  id: String(id), stream_id: 's-1', user_id, pseudo, avatar_url: null, username_style: null, content: `m${id}`, created_at: '2026-12-19T10:00:00Z',
});

let b: BridgeDouble;
let events: ConnectorEvent[];
const statuses = () => events.filter((e) => e.kind === 'status').map((e) => (e.kind === 'status' ? [e.status, e.message] : []));
const contents = () => events.flatMap((e) => (e.kind === 'message' ? [e.payload.content] : []));
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  b = installBridgeDouble();
  events = [];
  useAuthStore.setState({ token: 't' });
});
afterEach(() => vi.useRealTimers());

describe('chat connector', () => {
  it('reports an error without a stream id', () => {
    new ChatConnector(null, (e) => events.push(e)).connect();
    expect(statuses()).toEqual([['error', 'stream_id requis']]);
  });

  it('reads 80 lines at once, then what is newer every 2 s with 200, and stops on disconnect', async () => {
    let answer = [row(3), row(1, 'Ana', '42'), row(2)];
    b.handle('stream_chat_history', () => answer);
    const c = new ChatConnector('s-1', (e) => events.push(e), '42');
    c.connect();
    await settle();
    expect(b.callsOf('stream_chat_history')).toEqual([{ streamId: 's-1', sinceId: null, limit: 80 }]);
    expect(contents()).toEqual(['m1', 'm2', 'm3']);
    const first = events.find((e) => e.kind === 'message');
    expect(first?.kind === 'message' && first.payload).toMatchObject({ id: '1', channel: 's-1', user: 'Ana', displayName: 'Ana', isBroadcaster: true, ts: Date.parse('2026-12-19T10:00:00Z') });
    answer = [row(3), row(4)];
    await vi.advanceTimersByTimeAsync(2000);
    expect(b.callsOf('stream_chat_history')[1]).toEqual({ streamId: 's-1', sinceId: '3', limit: 200 });
    expect(contents()).toEqual(['m1', 'm2', 'm3', 'm4']);
    c.disconnect();
    await vi.advanceTimersByTimeAsync(6000);
    expect(b.callsOf('stream_chat_history')).toHaveLength(2);
    expect(statuses()).toEqual([['connecting', undefined], ['open', undefined], ['closed', undefined]]);
  });

  it('skips a tick while a read is running, reports errors and reopens once reads work again', async () => {
    let release: (() => void) | null = null;
    let fail = true;
    b.handle('stream_chat_history', () => {
      if (fail) throw new Error('Erreur base de données : down');
      return new Promise((resolve) => (release = () => resolve([row(9)])));
    });
    const c = new ChatConnector('s-1', (e) => events.push(e));
    c.connect();
    await settle();
    expect(statuses().at(-1)).toEqual(['error', 'Erreur base de données : down']);
    fail = false;
    await vi.advanceTimersByTimeAsync(2000);
    await vi.advanceTimersByTimeAsync(2000);
    expect(b.callsOf('stream_chat_history')).toHaveLength(2);
    release!();
    await settle();
    expect(statuses().at(-1)).toEqual(['open', undefined]);
    expect(contents()).toEqual(['m9']);
    c.disconnect();
  });

  it('sends through the stored chat, and needs a login', async () => {
    b.handle('stream_chat_post', () => row(5));
    const c = new ChatConnector('s-1', () => undefined);
    await c.sendMessage('gg');
    expect(b.callsOf('stream_chat_post')).toEqual([{ token: 't', streamId: 's-1', content: 'gg' }]);
    useAuthStore.setState({ token: null });
    await expect(c.sendMessage('gg')).rejects.toThrow('Connecte-toi pour envoyer un message');
  });
});
