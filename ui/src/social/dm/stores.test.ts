import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
  sessionStorage.clear();
});

async function setup(token: string | null = 'tok') {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../../shell/stores/auth')).useAuthStore.setState({ token, user: token ? ({ id: '3', displayName: 'moi' } as never) : null });
  const { useDmStore } = await import('../stores/dm');
  const { useDmGroupsStore } = await import('../stores/dmGroups');
  const { useToastStore } = await import('../../shell/stores/toast');
  return { b, dm: useDmStore, groups: useDmGroupsStore, toasts: useToastStore };
}

const conv = (over: Record<string, unknown> = {}) => ({
  peer_user_id: 7, peer_pseudo: 'kai', peer_nickname: null, peer_username_style: null, peer_avatar: null,
  unread_count: 0, last_message: null, last_author: null, last_at: null, ...over,
});

describe('direct-message store', () => {
  it('sends through dm_send, appends the stored message and adds the link card', async () => {
    const { b, dm } = await setup();
    b.handle('dm_send', (a) => ({ id: 41, sender_id: 3, recipient_id: 7, content: a?.content, created_at: '2026-06-10T12:00:00Z', read_at: null }))
      .handle('og_scrap_url', (a) => ({ url: a?.url, title: 'Page', description: null, image: null, site_name: 'Site' }));
    await dm.getState().actions.sendBackend('7', '  vu https://site.example/a.  ');
    expect(b.callsOf('dm_send')).toEqual([{ token: 'tok', recipientId: 7, content: 'vu https://site.example/a.' }]);
    await vi.waitFor(() => expect(dm.getState().messagesByConv['7']).toHaveLength(2));
    const [sent, card] = dm.getState().messagesByConv['7'];
    expect(sent).toMatchObject({ id: 'dm-41', authorId: 'me', content: 'vu https://site.example/a.' });
    expect(card.attachment).toEqual({ kind: 'og-preview', url: 'https://site.example/a', title: 'Page', description: null, image: null, siteName: 'Site' });
    expect(b.calls.find((c) => c.cmd === 'og_scrap_url')?.args).toEqual({ url: 'https://site.example/a' });
    expect(dm.getState().conversations[0]).toMatchObject({ friendId: '7', unreadCount: 0, lastAuthorId: 'me' });
  });

  it('refuses blank, too long and non-numeric sends', async () => {
    const { b, dm } = await setup();
    b.handle('dm_send', () => ({}));
    expect(await dm.getState().actions.sendBackend('7', '   ')).toBeNull();
    expect(await dm.getState().actions.sendBackend('7', 'é'.repeat(2001))).toBeNull();
    await expect(dm.getState().actions.sendBackend('abc', 'salut')).rejects.toThrow('peer user_id invalide');
    expect(b.callsOf('dm_send')).toHaveLength(0);
    b.fail('dm_send', 'Tu ne peux pas envoyer de message à cet utilisateur.');
    await expect(dm.getState().actions.sendBackend('7', 'salut')).rejects.toThrow('Tu ne peux pas envoyer de message à cet utilisateur.');
  });

  it('keeps a message local when signed out', async () => {
    const { b, dm } = await setup(null);
    await dm.getState().actions.sendBackend('7', 'hors ligne');
    expect(b.calls).toHaveLength(0);
    expect(dm.getState().messagesByConv['7'].map((m) => m.content)).toEqual(['hors ligne']);
  });

  it('loads a conversation then marks it read', async () => {
    const { b, dm } = await setup();
    b.handle('dm_messages_list', () => [{ id: 1, sender_id: 7, recipient_id: 3, content: 'yo', created_at: '2026-06-10T12:00:00Z', read_at: null }]).handle('dm_mark_read', () => null);
    dm.setState({ conversations: [{ friendId: '7', pseudo: 'kai', nickname: null, avatarUrl: null, lastReadAt: 0, unreadCount: 2, lastMessage: 'yo', lastAuthorId: '7' }] });
    await dm.getState().actions.loadMessages('7');
    expect(b.callsOf('dm_messages_list')).toEqual([{ token: 'tok', peerUserId: 7, limit: 100 }]);
    expect(b.callsOf('dm_mark_read')).toEqual([{ token: 'tok', peerUserId: 7 }]);
    expect(dm.getState().conversations[0].unreadCount).toBe(0);
    expect(dm.getState().messagesByConv['7'][0]).toMatchObject({ id: 'dm-1', authorId: '7' });
  });
});

describe('group conversation store', () => {
  it('refuses long and signed-out sends, appends a sent message', async () => {
    const { b, groups } = await setup();
    groups.setState({ groups: [{ id: '5', name: 'Squad', ownerId: '3', avatarUrl: null, members: [], lastMessage: null, lastAuthorId: null, lastAt: null, unreadCount: 2 }] });
    await expect(groups.getState().actions.send('5', 'x'.repeat(4001))).rejects.toThrow('Message trop long (4001/4000).');
    b.handle('dm_group_send', (a) => ({ id: 9, group_id: 5, sender_id: 3, sender_pseudo: 'moi', content: a?.content, created_at: '2026-06-10T12:00:00Z' }));
    await groups.getState().actions.send('5', ' salut ');
    expect(b.callsOf('dm_group_send')).toEqual([{ token: 'tok', groupId: 5, content: 'salut' }]);
    expect(groups.getState().messagesByGroup['5'][0]).toMatchObject({ id: 'gm-9', authorId: 'me', content: 'salut' });
    expect(groups.getState().groups[0]).toMatchObject({ lastMessage: 'salut', unreadCount: 0 });
  });

  it('puts a created group first, replacing one with the same id, and opens it', async () => {
    const { b, groups } = await setup();
    const row = { id: 5, name: 'Squad', owner_id: 3, avatar_url: null, members: [{ user_id: 7, pseudo: 'kai', avatar: null }], last_message: null, last_author: null, last_at: null, unread_count: 0, created_at: '2026-06-10T12:00:00Z' };
    b.handle('dm_group_create', () => row);
    groups.setState({ groups: [{ id: '2', name: 'Autre', ownerId: '3', avatarUrl: null, members: [], lastMessage: null, lastAuthorId: null, lastAt: null, unreadCount: 0 }] });
    await groups.getState().actions.create(' Squad ', ['7', '8']);
    expect(b.callsOf('dm_group_create')).toEqual([{ token: 'tok', name: 'Squad', memberIds: [7, 8] }]);
    expect(groups.getState().groups.map((g) => g.id)).toEqual(['5', '2']);
    expect(groups.getState().activeGroupId).toBe('5');
  });
});

describe('friends and messages poll', () => {
  async function pollSetup() {
    const env = await setup();
    for (const cmd of ['friend_requests_incoming', 'friends_list', 'friend_requests_outgoing', 'notifications_list', 'dm_group_list']) env.b.handle(cmd, () => []);
    const { createMessagesPoll } = await import('./poll');
    return { ...env, poll: createMessagesPoll() };
  }

  it('announces nothing on the first round, then a grown conversation with a toast', async () => {
    const { b, dm, toasts, poll } = await pollSetup();
    let rows = [conv({ unread_count: 1, last_message: 'ancien', last_author: 7 })];
    b.handle('dm_conversations_list', () => rows);
    await poll();
    expect(toasts.getState().toasts).toHaveLength(0);
    rows = [conv({ unread_count: 2, last_message: 'nouveau', last_author: 7 })];
    await poll();
    expect(toasts.getState().toasts.map((t) => [t.title, t.description, t.action?.label])).toEqual([['kai', 'nouveau', 'Voir']]);
    expect(dm.getState().conversations[0].unreadCount).toBe(2);
  });

  it('reloads the open conversation without a toast when the peer writes', async () => {
    const { b, dm, toasts, poll } = await pollSetup();
    let rows = [conv({ last_message: 'a', last_author: 7 })];
    b.handle('dm_conversations_list', () => rows).handle('dm_messages_list', () => []).handle('dm_mark_read', () => null);
    await poll();
    dm.getState().actions.setActive('7');
    rows = [conv({ unread_count: 1, last_message: 'b', last_author: 7 })];
    await poll();
    expect(toasts.getState().toasts).toHaveLength(0);
    await vi.waitFor(() => expect(b.callsOf('dm_messages_list')).toHaveLength(1));
  });

  it('announces each incoming friend request once per browser session', async () => {
    const { b, toasts, poll } = await pollSetup();
    const request = (userId: string, pseudo: string, nickname: string | null) => ({
      user_id: userId, pseudo, nickname, avatar_url: null, username_style: null, trust_score: 50, tier: 'normal', initiator_id: userId, updated_at: '',
    });
    let incoming = [request('4', 'orso', null)];
    b.handle('friend_requests_incoming', () => incoming).handle('dm_conversations_list', () => []);
    await poll();
    incoming = [...incoming, request('9', 'mira', 'Mimi')];
    await poll();
    await poll();
    expect(toasts.getState().toasts.map((t) => t.description)).toEqual(['Mimi souhaite t\'ajouter en ami.']);
    expect(JSON.parse(sessionStorage.getItem('qu3nzo:friend-requests:seen') ?? '[]')).toEqual(['4', '9']);
  });

  it('reads the conversations every round, the requests every second round, the lists and notifications every third', async () => {
    const { b, poll } = await pollSetup();
    b.handle('dm_conversations_list', () => []);
    for (let i = 0; i < 6; i++) await poll();
    const counts = Object.fromEntries(
      ['dm_conversations_list', 'dm_group_list', 'friend_requests_incoming', 'friends_list', 'friend_requests_outgoing', 'notifications_list'].map((cmd) => [cmd, b.callsOf(cmd).length]),
    );
    expect(counts).toEqual({
      dm_conversations_list: 6,
      dm_group_list: 6,
      friend_requests_incoming: 3,
      friends_list: 2,
      friend_requests_outgoing: 2,
      notifications_list: 2,
    });
  });

  it('keeps polling after a failing step and records the conversation error', async () => {
    const { b, dm, poll } = await pollSetup();
    const log = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    b.fail('friends_list', 'boom').fail('dm_conversations_list', 'dm_conversations_list: down');
    await poll();
    expect(dm.getState().hydrationError).toBe('dm_conversations_list: down');
    expect(b.callsOf('dm_group_list')).toHaveLength(1);
    expect(log).toHaveBeenCalledWith('[dm] hydrateFromBackend:', 'dm_conversations_list: down');
  });
});
