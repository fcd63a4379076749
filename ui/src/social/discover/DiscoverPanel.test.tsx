import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { globalSearchResult, globalSearchUser, groupSummary } from '../../groups/testing';
import type { GlobalSearchUser } from '../../generated/groups.records';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const userRow = (id: number, username: string, over: Partial<GlobalSearchUser> = {}) => globalSearchUser({ user_id: id, username, ...over });

async function setUp() {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '1', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  b.handle('relations_my_graph', () => ({ following: [], followers: [] }))
    .handle('search_global', () => globalSearchResult({ users: [userRow(1, 'me'), userRow(2, 'alice', { friend_count: 3 }), userRow(3, 'bob', { tier: 'official' })] }))
    .handle('group_browse_public', () => [groupSummary({ id: 'G1', name: 'Les Rouges', role: 'guest', member_count: 1500, description: 'rust' })])
    .handle('relations_follow', () => ({
      isSelf: false, friendStatus: 'none', isFollowing: true, isFollowedBy: false, followersCount: 1, followingCount: 0, profileVisibility: 'public', showOnlineStatus: true, allowViewContent: true,
    }))
    .handle('group_join_by_id', () => null)
    .handle('parties_global_list', () => []);
  return b;
}

const render_ = async () => {
  const { DiscoverPanel } = await import('../screens/DiscoverPanel');
  render(<DiscoverPanel />);
};

describe('discover panel', () => {
  it('suggests others; following one calls the server and removes it from the suggestions', async () => {
    const b = await setUp();
    await render_();
    const alice = await screen.findByText('alice', {}, { timeout: 20000 });
    expect(screen.queryByText('me')).toBeNull();
    const card = alice.closest('li')!;
    fireEvent.click(within(card as HTMLElement).getByTestId('discover-follow'));
    await waitFor(() => expect(b.callsOf('relations_follow')).toEqual([{ token: 'tok', targetUserId: 2 }]));
    await waitFor(() => expect(screen.queryByText('alice')).toBeNull());
    expect(screen.getByTestId('discover-marked').textContent).toBe('1 suivi');
  });

  it('counts what each tab lists: one who follows nobody but whose others are friends reads why none is suggested', async () => {
    await setUp();
    const { useFriendsStore } = await import('../stores/friends');
    useFriendsStore.setState({ friends: [{ userId: '2', pseudo: 'alice' }, { userId: '3', pseudo: 'bob' }] as never });
    await render_();
    await screen.findByText('Les autres joueurs sont déjà tes amis ou suivis.', {}, { timeout: 20000 });
    expect(screen.queryByText('Tu suis déjà tout le monde')).toBeNull();
    // The Profiles tab counts the profiles it lists (none), not every account known.
    expect(screen.getByRole('tab', { name: /Profils/ }).textContent).toMatch(/Profils\s*0/);
    expect(screen.getByRole('tab', { name: /Groupes/ }).textContent).toMatch(/Groupes\s*1/);
  });

  it('keeps the suggestion and shows the refusal when the follow is refused', async () => {
    const b = await setUp();
    b.fail('relations_follow', 'Tu ne peux pas te suivre toi-même.');
    await render_();
    const alice = await screen.findByText('alice', {}, { timeout: 20000 });
    fireEvent.click(within(alice.closest('li') as HTMLElement).getByTestId('discover-follow'));
    const { useToastStore } = await import('../../shell/stores/toast');
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.description)).toContain('Tu ne peux pas te suivre toi-même.'));
    expect(screen.getByText('alice')).toBeTruthy();
    expect(screen.getByTestId('discover-marked').textContent).toBe('0 suivi');
  });

  it('filters by the search box after its pause: "offi" finds the tag, the heading quotes it', async () => {
    await setUp();
    await render_();
    await screen.findByText('alice', {}, { timeout: 20000 });
    const { useNavigationStore } = await import('../../shell/stores/navigation');
    act(() => useNavigationStore.getState().actions.setSearchQuery('  OFFI '));
    await waitFor(() => expect(screen.getByTestId('discover-heading').textContent).toBe('Résultats pour « offi »'));
    expect(screen.queryByText('alice')).toBeNull();
    expect(screen.getByText('bob')).toBeTruthy();
  });

  it('joins a group through the server; the card reads "Rejoint" with nothing to leave', async () => {
    const b = await setUp();
    await render_();
    await screen.findByText('alice', {}, { timeout: 20000 });
    fireEvent.click(screen.getByRole('tab', { name: /Groupes/ }));
    const group = await screen.findByTestId('discover-group');
    expect(within(group).getByText(/1\.5k membres/)).toBeTruthy();
    fireEvent.click(within(group).getByTestId('discover-join'));
    await waitFor(() => expect(b.callsOf('group_join_by_id')).toEqual([{ token: 'tok', groupId: 'G1' }]));
    // A joined group leaves the active groups; the search still finds it, joined.
    await waitFor(() => expect(screen.queryByTestId('discover-group')).toBeNull());
    const { useNavigationStore } = await import('../../shell/stores/navigation');
    act(() => useNavigationStore.getState().actions.setSearchQuery('rouges'));
    const found = await screen.findByTestId('discover-group');
    const button = within(found).getByTestId('discover-join') as HTMLButtonElement;
    expect([button.textContent, button.disabled]).toEqual(['Rejoint', true]);
    fireEvent.mouseEnter(button);
    expect(button.textContent).toBe('Rejoint');
  });
});

describe('buddy finder dialog', () => {
  it('sends one join for two clicks, shows the wait, and leaves the queue when closed while waiting', async () => {
    const b = await setUp();
    let release: (v: unknown) => void = () => undefined;
    b.handle('buddy_finder_status', () => null)
      .handle('buddy_finder_join', () => new Promise((r) => (release = r)))
      .handle('buddy_finder_leave', () => null);
    const { BuddyFinderDialog } = await import('./BuddyFinder');
    const onClose = vi.fn();
    render(<BuddyFinderDialog open onClose={onClose} />);
    fireEvent.change(screen.getByTestId('buddy-game'), { target: { value: ' CS2 ' } });
    fireEvent.change(screen.getByTestId('buddy-language'), { target: { value: 'fr' } });
    fireEvent.click(screen.getByTestId('buddy-start'));
    fireEvent.click(screen.getByTestId('buddy-start'));
    await act(async () => release({ id: 4, user_id: 1, game_slug: 'cs2', language: 'fr', status: 'waiting', paired_user_id: null, joined_at: '', paired_at: null }));
    expect(b.callsOf('buddy_finder_join')).toEqual([{ token: 'tok', gameSlug: 'CS2', language: 'fr' }]);
    expect(await screen.findByTestId('buddy-waiting')).toBeTruthy();
    expect(screen.getByText(/cs2 · fr/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    await waitFor(() => expect(b.callsOf('buddy_finder_leave')).toHaveLength(1));
    expect(onClose).toHaveBeenCalled();
  });

  it('shows the partner once matched; "Terminer" ends it and comes back to the form', async () => {
    const b = await setUp();
    const queue = { id: 4, user_id: 1, game_slug: null, language: null, status: 'matched', paired_user_id: 2, joined_at: '2026-01-01T10:00:00Z', paired_at: null };
    let status: unknown = { queue, partner: { user_id: 2, pseudo: 'alice', avatar_url: null } };
    b.handle('buddy_finder_status', () => status).handle('buddy_finder_end', () => {
      status = { queue: { ...queue, status: 'ended' }, partner: { user_id: 2, pseudo: 'alice', avatar_url: null } };
      return null;
    });
    const { BuddyFinderDialog } = await import('./BuddyFinder');
    render(<BuddyFinderDialog open onClose={() => undefined} />);
    expect(await screen.findByText('✨ Partenaire trouvé')).toBeTruthy();
    expect(within(screen.getByTestId('buddy-partner')).getByText('alice')).toBeTruthy();
    expect(screen.getByText(/jeu libre/)).toBeTruthy();
    fireEvent.click(screen.getByTestId('buddy-end'));
    await waitFor(() => expect(screen.getByTestId('buddy-finder').getAttribute('data-phase')).toBe('idle'));
    expect(b.callsOf('buddy_finder_end')).toHaveLength(1);
  });
});
