// The official games behind the live cards' icons against the bridge double:
// a failed read keeps the icons read and runs again once calls answer again.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useOfficialGames } from './LiveBrowser';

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
