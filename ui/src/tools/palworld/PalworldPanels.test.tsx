import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerRow, ServerCtx } from '../../servers';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const row = (name: string, playerUid: string | null): PlayerRow => ({ name, identifier: playerUid ?? name, steamId: null, playerUid, ping: null, sessionSeconds: null, address: null, team: null });

async function setUp(partyType: string) {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  const { partyFromRow } = await import('../../parties');
  const party = partyFromRow(groupParty({ id: 45, group_id: 'G1', party_type: partyType, host_user_id: 7, host_pseudo: 'me', title: 'Pal', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2348', admin_user_ids: null, game_slug: 'palworld' }));
  const ctx = { party, rconConfig: null, sftpConfig: null } as unknown as ServerCtx;
  return { b, ctx };
}

describe('Palworld players from the save', () => {
  it('lists the save players who are not online, by level', async () => {
    const { offlinePlayers } = await import('./PalworldPanels');
    const save = [
      { uid: '0000000A', nickname: 'Ana', level: 5 },
      { uid: '0000000B', nickname: 'bob ', level: 40 },
      { uid: '0000000C', nickname: 'Cid', level: 12 },
      { uid: '0000000D', nickname: null, level: null },
    ];
    expect(offlinePlayers(save, [row('Bob', null), row('Someone', '0000000A')]).map((p) => p.uid)).toEqual(['0000000C', '0000000D']);
  });

  it("reads a local server's levels from its data folder, and says so without one", async () => {
    const { b, ctx } = await setUp('dedicated_local');
    const { PalworldOffline } = await import('./PalworldPanels');
    render(<PalworldOffline ctx={ctx} online={[]} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Dossier de données du serveur introuvable (réinstalle ou ré-enregistre la config).');
    cleanup();
    localStorage.setItem('qu3nzo:installState:45', JSON.stringify({ presetId: 'palworld-docker', vars: { data_dir: '/srv/pal' }, installedAt: 1 }));
    b.handle('palworld_player_levels', () => [{ uid_hex: '0000001F', level: 12, nickname: 'Ana', hp: null, max_hp: null, food: null }]);
    render(<PalworldOffline ctx={ctx} online={[]} />);
    await screen.findByText('Ana');
    expect(b.callsOf('palworld_player_levels')).toEqual([{ dataDir: '/srv/pal' }]);
  });

  it('asks the server to save, then reads the pals and pages the inventory by 24', async () => {
    const { b, ctx } = await setUp('dedicated_local');
    localStorage.setItem('qu3nzo:installState:45', JSON.stringify({ presetId: 'palworld-docker', vars: { data_dir: '/srv/pal' }, installedAt: 1 }));
    b.handle('palworld_player_pals', () => ({ player_uid: '0000001F', save_path: '/srv/pal/Level.sav', total_pals: 3, pals: [{ character_id: 'BOSS_Anubis', nickname: null, level: 40, owner_uid_hex: '0000001F', is_lucky: false, is_boss: true }], player_level: 12, best_effort: true, note: '3 Pals lus au total dans le monde.' }))
      .handle('palworld_player_inventory', () => ({ player_uid: '0000001F', items: Array.from({ length: 30 }, (_, i) => ({ item_id: `Item${i}`, count: 30 - i })), best_effort: true, note: 'ok' }));
    const sent: string[] = [];
    const { PalworldDetails } = await import('./PalworldPanels');
    render(<PalworldDetails ctx={ctx} list={{ send: async (c) => { sent.push(c); return ''; } }} player={row('Ana', '0000001F')} />);
    fireEvent.click(screen.getByText('Pals'));
    await screen.findByText('BOSS_Anubis · Niv. 40 · boss');
    expect(sent).toEqual(['Save']);
    expect(b.callsOf('palworld_player_pals')).toEqual([{ dataDir: '/srv/pal', playerUid: '0000001F' }]);
    fireEvent.click(screen.getByText('Inventaire'));
    await screen.findByText('Item0 × 30');
    expect(screen.queryByText('Item24 × 6')).toBeNull();
    fireEvent.click(screen.getByText('›'));
    await waitFor(() => expect(screen.getByText('Item24 × 6')).toBeTruthy());
    expect(b.callsOf('palworld_player_inventory')).toEqual([{ dataDir: '/srv/pal', playerUid: '0000001F', playerName: 'Ana' }]);
  });
});
