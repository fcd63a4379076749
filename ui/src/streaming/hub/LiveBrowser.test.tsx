// The official games behind the live cards' icons and the followed streamers
// against the bridge double: a failed read keeps what it read, says why where
// it shows, and runs again once calls answer again.
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { loopbackMediaServer } from '../testing';
import { LiveBrowser, useOfficialGames } from './LiveBrowser';

let b: BridgeDouble;
const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
const valheim = { slug: 'valheim', display_name: 'Valheim', group_id: 'O1', icon_url: '/valheim.png' };

beforeEach(() => {
  initI18n();
  b = installBridgeDouble().handle('friends_list', () => []);
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé', nickname: 'zoe' } });
});
afterEach(cleanup);

describe('official games of the live browser', () => {
  it('reads the games again once calls answer again after a failed read', async () => {
    b.fail('groups_list_my_official_games', lost);
    const { result } = renderHook(() => useOfficialGames());
    await waitFor(() => expect(b.callsOf('groups_list_my_official_games')).toHaveLength(1), { timeout: 20000 });
    expect(result.current).toEqual([]);
    b.handle('groups_list_my_official_games', () => [valheim]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await waitFor(() => expect(result.current.map((g) => g.slug)).toEqual(['valheim']), { timeout: 20000 });
  });
});

describe('followed streamers on air', () => {
  const followed = (ids: string[]) => ({ following: ids.map((id) => ({ user_id: id, pseudo: `p${id}`, avatar_url: null, username_style: null, notify_live: true })), followers: [] });
  // What the followed list answers first, and what the "Suivis" mode then says.
  it.each([
    { name: 'nobody followed', graph: followed([]), alert: null, empty: true },
    { name: 'the followed list not read', graph: null, alert: lost, empty: false },
  ])('$name: it says so, and only a failed read runs again once calls answer, listing the followed live', async ({ graph, alert, empty }) => {
    const media = await loopbackMediaServer(() => ({ status: 200, body: JSON.stringify({ streams: [{ customStreamId: 'kai-1', streamerName: 'Kai', streamerUserId: 5, title: 'Rust' }] }) }));
    try {
      b.handle('groups_list_my_official_games', () => []).handle('profile_get', () => ({})).handle('relations_my_graph', () => graph ?? followed(['5']));
      if (!graph) b.fail('relations_my_graph', lost);
      render(<LiveBrowser />);
      fireEvent.click(screen.getByRole('tab', { name: 'Suivis' }));
      await waitFor(() => expect(b.callsOf('relations_my_graph')).toHaveLength(1), { timeout: 20000 });
      if (alert) expect((await screen.findByTestId('live-followed-failure', {}, { timeout: 20000 })).textContent).toContain(alert);
      else await screen.findByText('Aucun streamer suivi en direct', {}, { timeout: 20000 });
      expect(screen.queryByText('Aucun streamer suivi en direct') !== null).toBe(empty);
      expect(screen.getByTestId('live-count').textContent).toBe(alert === null ? '0 lives' : '');

      b.handle('relations_my_graph', () => followed(['5']));
      // Any call of the session answering again.
      const { invoke } = await import('../../shell/bridge');
      await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
      if (empty) {
        expect(b.callsOf('relations_my_graph')).toHaveLength(1);
        return;
      }
      await screen.findByTestId('live-card', {}, { timeout: 20000 });
      expect(screen.queryByTestId('live-followed-failure')).toBeNull();
    } finally {
      media.close();
    }
  });
});
