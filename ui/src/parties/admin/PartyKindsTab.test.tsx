import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const all = { community: true, share: true, dedicated: true, dedicatedLocal: true, matchmaking: true, tournament: true, stats: true };
const group = { id: 'G1', name: 'G', iconUrl: null, ownerId: '7', bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' as const };

describe('party kinds of a group', () => {
  it('sends the whole set on a flip, and puts the previous set back on a refusal', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    b.handle('group_party_flags_get', () => all).handle('group_party_flags_set', (a) => a?.flags);
    const { PartyKindsTab } = await import('./PartyKindsTab');
    render(<PartyKindsTab group={group} />);
    const share = (await screen.findByLabelText('Partage écran', {}, { timeout: 20000 })) as HTMLInputElement;
    fireEvent.click(share);
    await waitFor(() => expect(b.callsOf('group_party_flags_set')).toEqual([{ token: 'tok', groupId: 'G1', flags: { ...all, share: false } }]));
    expect(share.checked).toBe(false);
    b.fail('group_party_flags_set', 'Réservé aux admins du groupe.');
    fireEvent.click(screen.getByLabelText('Serveur dédié'));
    await waitFor(() => expect((screen.getByLabelText('Serveur dédié') as HTMLInputElement).checked).toBe(true));
    expect(b.callsOf('group_party_flags_set')).toHaveLength(2);
  });
  it('shows the Palworld scoring in the Stats tab only for a group that plays Palworld', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    // The scoring block is the tools area's piece of the tab.
    await import('../../tools');
    const listed = (id: number, game: string) => ({ id, group_id: 'G1', game, server_id: null, display_name: null, status: null, player_count: null, max_players: null });
    const bridge = installBridgeDouble()
      .handle('group_party_flags_get', () => all)
      .handle('game_grades_get', () => ({ basis: 'points', thresholds: [] }))
      .handle('palworld_stats_get', () => ({ wPlayerLevel: 5, wPalLevel: 1, wPalNormal: 1, wPalShiny: 2, wPalBoss: 3 }))
      .handle('group_games_list', () => [listed(1, 'minecraft')]);
    const { StatsTab } = await import('./PartyKindsTab');
    render(<StatsTab group={group} />);
    await screen.findByTestId('admin-grades', {}, { timeout: 20000 });
    expect(screen.queryByTestId('admin-palworld-weights')).toBeNull();
    cleanup();
    bridge.handle('group_games_list', () => [listed(1, 'minecraft'), listed(2, 'Palworld')]);
    render(<StatsTab group={group} />);
    await screen.findByTestId('admin-palworld-weights', {}, { timeout: 20000 });
  });
});
