// The control room's audience sorted by role, against the bridge double and a
// real signalling server on loopback: a moderator list that could not be read
// says why, sorts nobody (a moderator would pass for a spectator one may
// kick), and is read again once calls answer again.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import { Server } from 'socket.io';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { SignalingClient } from '../../shell/voice/signalling';
import { useMyGraphStore } from '../../social';
import { ControlRoom } from './ControlRoom';

const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
const audience = [
  { id: 's1', username: 'Bea', userId: 20 },
  { id: 's2', username: 'Kai', userId: 5 },
];
const team = [
  { user_id: '20', pseudo: 'Bea', avatar_url: null, status: 'active', created_at: 1 },
  { user_id: '21', pseudo: 'Cid', avatar_url: null, status: 'pending', created_at: 2 },
];

let io: Server;
let url: string;
let signaling: SignalingClient;
let b: BridgeDouble;

beforeAll(async () => {
  const http = createServer();
  io = new Server(http);
  io.on('connection', (socket) => {
    socket.on('set-username', (_name: string, ack?: () => void) => ack?.());
    socket.on('request-viewers-list', (streamId: string) => socket.emit('viewers-list', { streamId, viewers: audience }));
  });
  await new Promise<void>((r) => http.listen(0, '127.0.0.1', r));
  url = `ws://127.0.0.1:${(http.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((r) => io.close(() => r())));

beforeEach(async () => {
  initI18n();
  b = installBridgeDouble()
    .handle('friends_list', () => [])
    .handle('stream_poll_current', () => null)
    .handle('relations_my_graph', () => ({ following: [], followers: [] }));
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé', nickname: 'zoe' } });
  useMyGraphStore.getState().actions.reset();
  signaling = new SignalingClient(url);
  await signaling.connect('Zoé', 7);
  useLiveStreamStore.setState({ status: 'live', streamId: 'zoe-1', signaling });
});
afterEach(() => {
  cleanup();
  signaling.disconnect();
  useLiveStreamStore.setState({ status: 'idle', streamId: null, signaling: null });
});

// The headings of the viewers tab, and who may be kicked.
const shown = (room: HTMLElement) => ({
  headings: within(room).queryAllByRole('heading', { level: 4 }).map((h) => h.textContent),
  kickable: within(room)
    .queryAllByTestId('regie-viewer')
    .filter((row) => within(row).queryByTestId('regie-kick'))
    .map((row) => row.dataset.name),
});
const sorted = { headings: ['Modérateurs (1)', 'Spectateurs (1)'], kickable: ['Kai'] };

describe('control room audience', () => {
  // What the moderator list answers first, and what the viewers tab shows.
  const CASES = [
    { name: 'the moderators read', fails: false, alert: null, first: sorted },
    { name: 'the moderators not read', fails: true, alert: `Lecture impossible · ${lost}`, first: { headings: ['Viewers (2)'], kickable: [] } },
  ];
  it.each(CASES)('$name: the audience is sorted only by known roles, and sorted once calls answer again', async ({ fails, alert, first }) => {
    if (fails) b.fail('stream_mod_list', lost);
    else b.handle('stream_mod_list', () => team);
    render(<ControlRoom />);
    const room = await screen.findByTestId('studio-regie');
    await waitFor(() => expect(b.callsOf('stream_mod_list')).toEqual([{ token: 't', streamerId: 7 }]), { timeout: 20000 });
    await waitFor(() => expect(within(room).queryAllByTestId('regie-viewer')).toHaveLength(2), { timeout: 20000 });
    await waitFor(() => expect(within(room).queryByRole('alert')?.textContent ?? null).toBe(alert), { timeout: 20000 });
    expect(shown(room)).toEqual(first);

    b.handle('stream_mod_list', () => team);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await waitFor(() => expect(shown(room)).toEqual(sorted), { timeout: 20000 });
    expect(within(room).queryByRole('alert')).toBeNull();
    // Only a failed read runs again.
    expect(b.callsOf('stream_mod_list')).toHaveLength(fails ? 2 : 1);
  });
});
