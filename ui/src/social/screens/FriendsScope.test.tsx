import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('friends area', () => {
  it('lists friends by presence, reports one failing list, accepts a request and cancels a sent one', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const friendRow = (userId: string, pseudo: string) => ({
      user_id: userId, pseudo, nickname: null, avatar_url: null, username_style: null, trust_score: 50, tier: 'normal', initiator_id: null, updated_at: '',
    });
    let friends = [friendRow('12', 'lune')];
    let incoming = [friendRow('13', 'orso')];
    b.handle('friends_list', () => friends)
      .handle('friend_requests_incoming', () => incoming)
      .handle('friend_requests_outgoing', () => [friendRow('14', 'mira')])
      .fail('friends_blocked_list', 'friendships create: table plein')
      .handle('relations_recommendations', () => [])
      .handle('relations_my_graph', () => ({ following: [], followers: [] }))
      .handle('notifications_list', () => [])
      .handle('activity_track', () => null)
      .handle('friend_accept', () => {
        friends = [...friends, friendRow('13', 'orso')];
        incoming = [];
        return null;
      })
      .handle('friend_decline', () => null);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { useFriendsStore } = await import('../stores/friends');
    const { FriendsScope } = await import('./FriendsScope');
    render(<FriendsScope />);
    await screen.findByText('lune', {}, { timeout: 20000 });
    act(() => useFriendsStore.getState().actions.setPresence('12', 'online'));
    expect(screen.getByTestId('friends-online').textContent).toBe('1 / 1 en ligne');
    expect(screen.getByTestId('friends-hydration-errors').textContent).toContain('Hydratation partielle — 1 liste en erreur');
    expect(screen.getByTestId('friends-hydration-errors').textContent).toContain('Bloqués : friendships create: table plein');
    fireEvent.click(screen.getByRole('tab', { name: /Demandes/ }));
    await act(async () => fireEvent.click(screen.getByTestId('request-accept')));
    expect(b.callsOf('friend_accept')).toEqual([{ token: 'tok', peerUserId: '13' }]);
    await act(async () => fireEvent.click(screen.getByTestId('request-cancel')));
    expect(b.callsOf('friend_decline')).toEqual([{ token: 'tok', peerUserId: '14' }]);
    fireEvent.click(screen.getByRole('tab', { name: /Amis/ }));
    await screen.findByText('orso');
    // A click opens the conversation pane beside the list.
    fireEvent.click(screen.getByText('lune'));
    expect((await screen.findByTestId('conversation-pane')).getAttribute('data-user-id')).toBe('12');
  });

  it('shows why each tab whose list was never read is empty, never that it has nothing, and its content once it is read', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const lists = ['friends_list', 'friend_requests_incoming', 'friend_requests_outgoing', 'friends_blocked_list', 'relations_recommendations', 'relations_my_graph'];
    for (const cmd of lists) b.fail(cmd, lost);
    b.handle('notifications_list', () => []).handle('activity_track', () => null);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { FriendsScope } = await import('./FriendsScope');
    render(<FriendsScope />);
    await screen.findByTestId('friends-hydration-errors', {}, { timeout: 20000 });
    // Each tab and what it would claim were its list read and empty.
    const tabs: [RegExp, string][] = [
      [/^Amis/, 'Pas encore d’amis'],
      [/Demandes/, 'Aucune demande en attente'],
      [/Bloqués/, 'Aucun utilisateur bloqué'],
      [/Suggestions/, 'Pas de suggestions'],
      [/Je follow/, 'Tu ne suis personne'],
      [/Me follow/, 'Personne ne te suit'],
    ];
    for (const [name, claim] of tabs) {
      fireEvent.click(screen.getByRole('tab', { name }));
      const failure = await screen.findByTestId('friends-list-failure');
      expect([String(name), failure.textContent]).toEqual([String(name), `Liste indisponible${lost}`]);
      expect(screen.queryByText(claim), String(name)).toBeNull();
    }
    // A list never read counts nothing.
    expect(screen.queryByTestId('friends-online')).toBeNull();
    b.handle('friends_list', () => [{ user_id: '12', pseudo: 'lune', nickname: null, avatar_url: null, username_style: null, trust_score: 50, tier: 'normal', initiator_id: null, updated_at: '' }]);
    fireEvent.click(screen.getByRole('tab', { name: /^Amis/ }));
    await act(async () => fireEvent.click(screen.getByTestId('friends-refresh')));
    await screen.findByText('lune');
    expect(screen.queryByTestId('friends-list-failure')).toBeNull();
    expect(screen.getByTestId('friends-online').textContent).toBe('0 / 1 en ligne');
  });
});
