import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { feedPost } from '../../social/testing';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const channels = [
  { id: '11', group_id: 'G1', name: 'general', type: 'text', topic: null, position: 0, categoryId: null, unreadCount: 150, emoji: null, color: null },
  { id: '12', group_id: 'G1', name: 'news-fr', type: 'text', topic: 'Les nouvelles', position: 1, categoryId: 3, unreadCount: 2, emoji: null, color: '#38bdf8' },
  { id: '13', group_id: 'G1', name: 'salon', type: 'voice', topic: null, position: 2, categoryId: 99, unreadCount: 0, emoji: null, color: null },
];
const post = (id: number, content: string) => feedPost({ id, user_id: 8, username: 'mira', content, scope: 'channel' });

async function setUp(opts: { caps?: () => unknown; settings?: Record<string, unknown>; channelsFail?: string } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  let feed = [post(1, 'premier'), post(2, 'second')];
  b.handle('channels_list', () => channels)
    .handle('channel_categories_list', () => [{ id: 3, groupId: 'G1', name: 'Infos', color: null, position: 0 }])
    .handle('channel_mark_read', () => null)
    .handle('channel_settings_get', () => ({ channelId: '11', allowChat: true, allowVoice: true, allowStream: true, minRoleRead: 'member', minRoleWrite: 'member', minRoleVoice: 'member', minRoleStream: 'member', radioEffect: false, ...opts.settings }))
    .handle('group_channel_my_caps', opts.caps ?? (() => ({ can_view: true, can_send: true, can_voice: true, can_stream: true })))
    .handle('channel_can_moderate', () => false)
    .handle('channel_presence_ping', () => null)
    .handle('channel_presence_leave', () => null)
    .handle('posts_feed_channel', () => feed)
    .handle('friends_list', () => []);
  if (opts.channelsFail) b.fail('channels_list', opts.channelsFail);
  const { ChannelsTab } = await import('./ChannelsTab');
  const { ScreenShown } = await import('../../shell/screenShown');
  const { useGroupsStore } = await import('../stores/groups');
  useGroupsStore.getState().actions.setMembers('G1', [{ userId: '7', roles: ['member'] }]);
  const tab = (shown: boolean) => <ScreenShown shown={shown}><ChannelsTab groupId="G1" /></ScreenShown>;
  const view = render(tab(true));
  return { b, useGroupsStore, setFeed: (f: typeof feed) => (feed = f), setShown: (shown: boolean) => view.rerender(tab(shown)), unmount: view.unmount };
}

describe('channels tab', () => {
  it('says why channels never read could not be, never that there are none, and lists them once calls answer again', async () => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const { b } = await setUp({ channelsFail: lost });
    const failure = await screen.findByTestId('channels-failure', {}, { timeout: 20000 });
    expect(failure.textContent).toBe(`Channels indisponibles${lost}`);
    expect(screen.queryByText('Aucun channel pour ces filtres')).toBeNull();
    b.handle('channels_list', () => channels);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await screen.findByText('general', {}, { timeout: 20000 });
    expect(screen.queryByTestId('channels-failure')).toBeNull();
  });

  it('groups, filters and badges the channels; opening one clears its badge before the mark is confirmed', async () => {
    const { b, useGroupsStore } = await setUp();
    const card = await screen.findByText('general', {}, { timeout: 20000 });
    const sections = screen.getAllByTestId('channel-section').map((s) => s.getAttribute('data-section'));
    expect(sections).toEqual(['Tous les channels', 'Infos', 'Catégorie #99']);
    const general = card.closest('[data-testid="channel-card"]') as HTMLElement;
    expect(within(general).getByTestId('channel-unread').textContent).toBe('99+');
    fireEvent.click(screen.getByRole('tab', { name: 'Annonces' }));
    expect(screen.getAllByTestId('channel-card').map((c) => c.getAttribute('data-channel-name'))).toEqual(['news-fr']);
    fireEvent.click(screen.getByRole('tab', { name: 'Texte' }));
    expect(screen.getAllByTestId('channel-card').map((c) => c.getAttribute('data-channel-name'))).toEqual(['general']);
    fireEvent.change(screen.getByLabelText('Chercher un channel'), { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun channel ne correspond')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Chercher un channel'), { target: { value: '' } });

    fireEvent.click(screen.getByText('general'));
    expect(useGroupsStore.getState().activeChannelId).toBe('11');
    await screen.findByTestId('channel-view');
    expect(b.callsOf('channel_mark_read')).toEqual([{ token: 'tok', channelId: 11 }]);
    // The side list shows no badge on the open channel.
    const side = screen.getByRole('navigation', { name: 'Channels du groupe' });
    const items = within(side).getAllByRole('button').filter((x) => x.textContent?.includes('general'));
    expect(items[0].querySelector('[data-testid="channel-unread"]')).toBeNull();
    // The feed reads oldest to newest.
    await screen.findByText('second');
    const texts = screen.getAllByText(/premier|second/).map((n) => n.textContent);
    expect(texts).toEqual(['premier', 'second']);
    await waitFor(() => expect(b.callsOf('channel_presence_ping').length).toBeGreaterThan(0));
    fireEvent.click(screen.getByTestId('channels-back'));
    expect(useGroupsStore.getState().activeChannelId).toBeNull();
    await waitFor(() => expect(b.callsOf('channel_presence_leave')).toEqual([{ token: 'tok', channelId: '11' }]));
  });

  it("polls the open channel's feed every 4 s and its presence every 15 s while its screen shows, and not at all once hidden or closed", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, setShown, unmount } = await setUp();
    const feeds = () => b.callsOf('posts_feed_channel').length;
    const pings = () => b.callsOf('channel_presence_ping').length;
    fireEvent.click(await screen.findByText('general', {}, { timeout: 20000 }));
    await screen.findByText('second');
    await waitFor(() => expect(pings()).toBe(1));
    let [feed, ping] = [feeds(), pings()];
    await act(() => vi.advanceTimersByTimeAsync(8000));
    expect(feeds()).toBe(feed + 2);
    await act(() => vi.advanceTimersByTimeAsync(8000));
    expect(pings()).toBe(ping + 1);
    // Another screen covers the pane: neither runs, and the channel is left.
    setShown(false);
    await waitFor(() => expect(b.callsOf('channel_presence_leave')).toHaveLength(1));
    [feed, ping] = [feeds(), pings()];
    await act(() => vi.advanceTimersByTimeAsync(40000));
    expect([feeds(), pings()]).toEqual([feed, ping]);
    // Back on the pane: both at once, then at their pace.
    setShown(true);
    await waitFor(() => expect([feeds(), pings()]).toEqual([feed + 1, ping + 1]));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(feeds()).toBe(feed + 2);
    // The view closed with its pane: nothing more.
    unmount();
    await waitFor(() => expect(b.callsOf('channel_presence_leave')).toHaveLength(2));
    [feed, ping] = [feeds(), pings()];
    await act(() => vi.advanceTimersByTimeAsync(40000));
    expect([feeds(), pings()]).toEqual([feed, ping]);
  });

  it('closes the chat gate when the capability read fails or the role is too low', async () => {
    const { useGroupsStore } = await setUp({ caps: () => { throw new Error('Erreur'); } });
    fireEvent.click(await screen.findByText('general', {}, { timeout: 20000 }));
    expect((await screen.findByTestId('channel-gate')).textContent).toContain('Surface Chat restreinte');
    cleanup();
    useGroupsStore.getState().actions.setActiveChannel(null);
    await setUp({ settings: { minRoleRead: 'moderator' } });
    fireEvent.click(await screen.findByText('general', {}, { timeout: 20000 }));
    const gate = await screen.findByTestId('channel-gate');
    expect(gate.textContent).toContain('Grade minimum requis : Modérateur');
    expect(gate.textContent).toContain('ton grade actuel : Membre');
  });

  it('rolls a refused matrix tick back, and warns the people present with a channel post before deleting', async () => {
    const { b, useGroupsStore } = await setUp();
    const { useToastStore } = await import('../../shell/stores/toast');
    const toasts = () => useToastStore.getState().toasts.map((t) => t.title);
    useGroupsStore.getState().actions.setMembers('G1', [{ userId: '7', roles: ['owner'] }]);
    b.handle('group_custom_role_list', () => [{ id: 5, groupId: 'G1', name: 'Stratège', color: '#3b82f6', permissions: [], position: 1, memberCount: 0, autoOnJoin: false, emoji: null }])
      .handle('group_channel_perms_get', () => [])
      .handle('group_channel_perms_set', () => { throw new Error('Permission insuffisante'); })
      .handle('channel_occupancy', () => [{ userId: 8, pseudo: 'mira', avatarUrl: null }])
      .handle('posts_create', () => ({ id: 41 }))
      .handle('channel_delete', () => null);
    fireEvent.click(await screen.findByText('general', {}, { timeout: 20000 }));
    fireEvent.click(await screen.findByTestId('channel-settings-open'));
    const box = (await screen.findByRole('checkbox', { name: 'Écrire — Stratège' })) as HTMLInputElement;
    fireEvent.click(box);
    await waitFor(() => expect(toasts()).toContain('Mise à jour refusée'));
    expect(box.checked).toBe(false);
    expect(b.callsOf('group_channel_perms_set')[0]).toMatchObject({ channelId: 11, roleId: 5, canSend: true, canView: false });

    fireEvent.click(screen.getByTestId('channel-delete-open'));
    expect((await screen.findByTestId('channel-present')).textContent).toContain('mira');
    fireEvent.change(screen.getByLabelText('Avertissement (facultatif)'), { target: { value: 'On ferme !' } });
    fireEvent.click(screen.getByTestId('channel-warn'));
    await screen.findByText('Avertissement envoyé — renvoyer');
    expect(b.callsOf('posts_create')[0]).toMatchObject({ content: 'On ferme !', scope: 'channel', channelId: 11 });
    fireEvent.click(screen.getByTestId('channel-delete-confirm'));
    await waitFor(() => expect(toasts()).toContain('Channel #general supprimé'));
    expect(b.callsOf('channel_delete')).toEqual([{ token: 'tok', channelId: '11' }]);
    await waitFor(() => expect(useGroupsStore.getState().activeChannelId).toBeNull());
  });
});
