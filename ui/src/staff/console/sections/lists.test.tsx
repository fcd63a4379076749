import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { useToastStore } from '../../../shell/stores/toast';
import { SECTIONS } from '../sectionMap';
import { AdsSection } from './Ads';
import { BanishmentsSection } from './Banishments';
import { BugsSection } from './Bugs';
import { GroupsSection } from './Groups';

const section = (id: string) => SECTIONS.find((s) => s.id === id)!;

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '1', displayName: 'Root', nickname: 'Root' }, status: 'connected' });
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

const group = (id: string, over: Record<string, unknown> = {}) => ({
  id, name: `Groupe ${id}`, slug: `groupe-${id}`, ownerId: '2', ownerPseudo: 'ana', visibility: 'public', category: 'crew',
  description: 'Une équipe de joueurs du dimanche', membersCount: 3, flagsCount: 0, createdAt: 0, trustScore: 50, isOfficial: false, staff: [], ...over,
});

describe('groups section', () => {
  it('flags a policy match, deletes a group and sends a trimmed new owner', async () => {
    const bridge = installBridgeDouble()
      .handle('admin_groups_list', () => [group('g1', { description: 'Paris sportifs et casino tous les soirs' }), group('g2', { flagsCount: 6, visibility: 'private' })])
      .handle('group_official_requests_list', () => [{ group_id: 'g2', name: 'Groupe g2', member_count: 3, requested_by_pseudo: 'ana', requested_at: null, owner_tier: 'normal', owner_trust: 50 }])
      .handle('group_official_review', () => null)
      .handle('admin_group_force_delete', () => null)
      .handle('group_transfer_ownership', () => null);
    render(<GroupsSection section={section('groups')} />);
    expect((await screen.findByTestId('admin-group-g1-policy')).textContent).toBe('Contenu lié au jeu d’argent non autorisé.');
    expect(screen.getByTestId('admin-groups-counters').textContent).toBe('Total 2 · Publics 1 · Privés 1 · Signalés (5+) 1');
    fireEvent.change(screen.getByTestId('admin-group-g2-owner'), { target: { value: '  bob ' } });
    fireEvent.click(screen.getByTestId('admin-group-g2-transfer'));
    await waitFor(() => expect(bridge.callsOf('group_transfer_ownership')).toEqual([{ token: 'tok', groupId: 'g2', newOwnerPseudo: 'bob' }]));
    fireEvent.click(await screen.findByText('Approuver'));
    await waitFor(() => expect(screen.queryByTestId('admin-official-g2')).toBeNull());
    fireEvent.click(screen.getByTestId('admin-group-g1-delete'));
    await waitFor(() => expect(screen.queryByTestId('admin-group-g1')).toBeNull());
    expect(bridge.callsOf('admin_group_force_delete')).toEqual([{ token: 'tok', groupId: 'g1' }]);
  });

  it('shows the list error in place of the list', async () => {
    installBridgeDouble().fail('admin_groups_list', 'Accès refusé : staff Qu3nzo requis.').handle('group_official_requests_list', () => []);
    render(<GroupsSection section={section('groups')} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Accès refusé : staff Qu3nzo requis.');
  });

  it('says why the official requests could not be read, never that none waits, and lists them once calls answer again', async () => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const bridge = installBridgeDouble().handle('admin_groups_list', () => []).fail('group_official_requests_list', lost).handle('friends_list', () => []);
    render(<GroupsSection section={section('groups')} />);
    expect((await screen.findByTestId('admin-official-failure')).textContent).toContain(lost);
    expect(screen.queryByText('Aucune demande en attente')).toBeNull();
    bridge.handle('group_official_requests_list', () => [{ group_id: 'g2', name: 'Groupe g2', member_count: 3, requested_by_pseudo: 'ana', requested_at: null, owner_tier: 'normal', owner_trust: 50 }]);
    const { invoke } = await import('../../../shell/bridge');
    await invoke('friends_list', { token: 'tok' });
    await screen.findByTestId('admin-official-g2');
    expect(screen.queryByTestId('admin-official-failure')).toBeNull();
  });
});

describe('bans section', () => {
  it.each([
    ['all', ['1', '2']],
    ['stream', ['1']],
    ['group', ['2']],
    ['account', ['2']],
  ])('filter %s', async (filter, ids) => {
    installBridgeDouble().handle('admin_bans_by_player', () => [
      { userId: '1', pseudo: 'ana', avatarUrl: null, total: 1, streamCount: 1, groupCount: 0, accountBanned: false, entries: [] },
      { userId: '2', pseudo: 'bob', avatarUrl: null, total: 3, streamCount: 0, groupCount: 2, accountBanned: true, entries: [{ source: 'account', context: 'Compte Qu3nzo', reason: '', actorPseudo: null, createdAt: null, permanent: false }] },
    ]);
    render(<BanishmentsSection section={section('banishments')} />);
    await screen.findByTestId('admin-ban-player-1');
    fireEvent.click(screen.getByTestId(`admin-bans-filter-${filter}`));
    expect(screen.getAllByTestId(/^admin-ban-player-/).map((e) => e.dataset.testid!.replace('admin-ban-player-', ''))).toEqual(ids);
  });
});

describe('empty states', () => {
  it.each([
    ['advertisers', () => <AdsSection section={section('ads')} />, 'Aucun annonceur dans ce filtre'],
    ['bugs', () => <BugsSection section={section('bugs')} />, 'Aucun bug'],
  ])('%s', async (_name, view, text) => {
    installBridgeDouble().handle('ad_advertiser_list', () => []).handle('ad_category_catalog', () => ({ allowed: [], formats: [] })).handle('admin_bugs_list', () => []);
    render(view());
    expect(await screen.findByText(text)).toBeTruthy();
  });
});
