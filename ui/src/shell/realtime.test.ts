import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from './bridge/double';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  vi.useRealTimers();
});

/** The local message cache and sync queue, answering the statements the
 *  channel store runs (it never builds SQL, so the shapes are fixed). */
function sqlDouble(b: BridgeDouble) {
  const queue: { id: number; kind: string; payload: string; retry_count: number; last_error: string | null }[] = [];
  const cache = new Map<string, Record<string, unknown>>();
  let next = 1;
  b.handle('plugin:sql|load', (a) => a?.db);
  b.handle('plugin:sql|execute', (a) => {
    const q = String(a?.query);
    const v = a?.values as unknown[];
    if (q.startsWith('INSERT INTO sync_queue')) queue.push({ id: next++, kind: String(v[0]), payload: String(v[1]), retry_count: 0, last_error: null });
    else if (q.startsWith('DELETE FROM sync_queue')) queue.splice(queue.findIndex((r) => r.id === v[0]), 1);
    else if (q.startsWith('UPDATE sync_queue')) {
      const row = queue.find((r) => r.id === v[0])!;
      row.retry_count += 1;
      row.last_error = String(v[1]);
    } else if (q.startsWith('INSERT INTO messages_cache')) {
      const [id, channel_id, author_id, content, created_at, edited_at] = v;
      const old = cache.get(String(id));
      cache.set(String(id), old ? { ...old, content, edited_at } : { id, channel_id, author_id, content, created_at, edited_at });
    } else throw new Error(`unexpected statement ${q}`);
    return [1, next];
  });
  b.handle('plugin:sql|select', (a) => {
    const q = String(a?.query);
    const v = a?.values as unknown[];
    if (q.startsWith('SELECT COUNT(*)')) return [{ n: queue.filter((r) => r.kind === v[0]).length }];
    if (q.includes('FROM sync_queue')) return queue.filter((r) => r.kind === v[0]).map((r) => ({ ...r }));
    if (q.includes('FROM messages_cache'))
      return [...cache.values()]
        .filter((r) => r.channel_id === v[0])
        .sort((x, y) => String(y.created_at).localeCompare(String(x.created_at)))
        .slice(0, Number(v[1]));
    throw new Error(`unexpected query ${q}`);
  });
  return { queue, cache };
}

async function signedInBridge(user = { id: '7', displayName: 'Nyx', nickname: 'Nyx' }) {
  const { installBridgeDouble } = await import('./bridge/double');
  const b = installBridgeDouble();
  b.handle('bug_report', () => null).handle('ws_connect', () => null).handle('ws_disconnect', () => null).handle('ws_send', () => null);
  const { useAuthStore } = await import('./stores/auth');
  useAuthStore.setState({ token: 'tok', user, status: 'connected' });
  (await import('../app/areas')).installAreas();
  return b;
}

describe('channel messages and the offline queue', () => {
  it('queues a message written while the link is down and confirms it, same local id, when the link is back', async () => {
    const b = await signedInBridge();
    const sql = sqlDouble(b);
    let serverId = 100;
    b.handle('chat_send_message', (a) => ({
      id: String(++serverId), channel_id: a?.channelId, author_id: '7', content: a?.content, created_at: '2026-12-16T22:00:00Z', edited_at: null, client_local_id: a?.clientLocalId,
    }));
    const { startRealtimeLink } = await import('./realtime');
    const { useChannelMessagesStore } = await import('../social');
    const { useConnectivityStore } = await import('./stores/connectivity');
    const store = useChannelMessagesStore.getState().actions;
    startRealtimeLink();
    await store.hydrateFromCache('c1');

    const sent = store.sendOptimistic({ channelId: 'c1', content: 'salut', authorId: '7' });
    const pending = useChannelMessagesStore.getState().messagesByChannel.c1[0];
    expect(pending).toMatchObject({ status: 'pending', content: 'salut' });
    expect(pending.id).toBe(pending.localId);
    expect(pending.localId).toMatch(/^local-/);
    await sent;
    expect(sql.queue).toHaveLength(1);
    expect(JSON.parse(sql.queue[0].payload)).toEqual({ channelId: 'c1', content: 'salut', clientLocalId: pending.localId });
    expect(useConnectivityStore.getState().syncQueueCount).toBe(1);
    expect(b.callsOf('chat_send_message')).toHaveLength(0);

    b.emit('ws://state', { kind: 'connected' });
    await vi.waitFor(() => expect(sql.queue).toHaveLength(0));
    await vi.waitFor(() => expect(useConnectivityStore.getState().syncQueueCount).toBe(0));
    const list = useChannelMessagesStore.getState().messagesByChannel.c1;
    expect(list).toHaveLength(1);
    expect(list[0]).toMatchObject({ id: '101', localId: pending.localId, status: 'sent' });
    expect(b.callsOf('chat_send_message')[0]).toMatchObject({ channelId: 'c1', content: 'salut', clientLocalId: pending.localId, token: 'tok' });
    expect(sql.cache.get('101')).toMatchObject({ content: 'salut', channel_id: 'c1' });
    // The local database is opened once, before the first statement.
    expect(b.callsOf('plugin:sql|load')).toEqual([{ db: 'sqlite:quenzo.db' }]);
    expect(b.calls.findIndex((c) => c.cmd === 'plugin:sql|load')).toBeLessThan(b.calls.findIndex((c) => c.cmd.startsWith('plugin:sql|s')));
  });

  it('keeps a queued row whose send fails, with its retry count raised and the error kept', async () => {
    const b = await signedInBridge();
    const sql = sqlDouble(b);
    b.fail('chat_send_message', 'Salon introuvable.');
    const { startRealtimeLink } = await import('./realtime');
    const { useChannelMessagesStore } = await import('../social');
    const { useConnectivityStore } = await import('./stores/connectivity');
    startRealtimeLink();
    await useChannelMessagesStore.getState().actions.sendOptimistic({ channelId: 'c1', content: 'x', authorId: '7' });
    b.emit('ws://state', { kind: 'connected' });
    await vi.waitFor(() => expect(sql.queue[0]?.retry_count).toBe(1));
    expect(sql.queue[0].last_error).toBe('Salon introuvable.');
    b.emit('ws://state', { kind: 'disconnected' });
    b.emit('ws://state', { kind: 'connected' });
    await vi.waitFor(() => expect(sql.queue[0]?.retry_count).toBe(2));
    expect(useConnectivityStore.getState().syncQueueCount).toBe(1);
  });

  it('marks a message failed when the link is up but the send is refused, and a retry sends it again', async () => {
    const b = await signedInBridge();
    sqlDouble(b);
    b.fail('chat_send_message', 'Message trop long.');
    const { useChannelMessagesStore } = await import('../social');
    const { useConnectivityStore } = await import('./stores/connectivity');
    useConnectivityStore.getState().actions.setWsConnected(true);
    const store = useChannelMessagesStore.getState().actions;
    await expect(store.sendOptimistic({ channelId: 'c2', content: 'long', authorId: '7' })).rejects.toThrow('Message trop long.');
    const failed = useChannelMessagesStore.getState().messagesByChannel.c2[0];
    expect(failed).toMatchObject({ status: 'failed', errorMessage: 'Message trop long.' });
    b.handle('chat_send_message', (a) => ({ id: '9', channel_id: 'c2', author_id: '7', author_pseudo: null, content: a?.content, created_at: '2026-12-16 22:00:00', edited_at: null, client_local_id: a?.clientLocalId }));
    await store.retry('c2', failed.localId!);
    expect(useChannelMessagesStore.getState().messagesByChannel.c2).toEqual([expect.objectContaining({ id: '9', localId: failed.localId, status: 'sent', errorMessage: null })]);
  });

  it('a queue that cannot be written marks the message failed', async () => {
    const b = await signedInBridge();
    b.handle('plugin:sql|load', () => 'sqlite:quenzo.db').fail('plugin:sql|execute', 'disque plein');
    const { useChannelMessagesStore } = await import('../social');
    await expect(useChannelMessagesStore.getState().actions.sendOptimistic({ channelId: 'c3', content: 'x', authorId: '7' })).rejects.toThrow('disque plein');
    expect(useChannelMessagesStore.getState().messagesByChannel.c3[0]).toMatchObject({ status: 'failed', errorMessage: 'disque plein' });
  });

  it('hydrates the last cached messages oldest first and keeps unsent ones the cache lacks', async () => {
    const b = await signedInBridge();
    const sql = sqlDouble(b);
    for (let i = 0; i < 205; i++)
      sql.cache.set(`m${i}`, { id: `m${i}`, channel_id: 'c1', author_id: '2', content: `n${i}`, created_at: `2026-12-16 20:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`, edited_at: null });
    sql.cache.set('other', { id: 'other', channel_id: 'c9', author_id: '2', content: 'ailleurs', created_at: '2026-12-16 23:00:00', edited_at: null });
    const { useChannelMessagesStore } = await import('../social');
    useChannelMessagesStore.setState({
      messagesByChannel: { c1: [{ id: 'local-a', localId: 'local-a', channelId: 'c1', authorId: '7', content: 'en attente', createdAt: '', editedAt: null, status: 'failed', errorMessage: 'x' }] },
    });
    await useChannelMessagesStore.getState().actions.hydrateFromCache('c1');
    const list = useChannelMessagesStore.getState().messagesByChannel.c1;
    expect(list).toHaveLength(201);
    expect(list[0].id).toBe('m5');
    expect(list[199].id).toBe('m204');
    expect(list[200]).toMatchObject({ id: 'local-a', status: 'failed' });
  });

  it('upserts server messages: confirms by local id, ignores repeats and unknown channels, applies edits', async () => {
    await signedInBridge();
    const { useChannelMessagesStore } = await import('../social');
    const s = useChannelMessagesStore;
    s.setState({ messagesByChannel: { c1: [{ id: 'local-1', localId: 'local-1', channelId: 'c1', authorId: '7', content: 'a', createdAt: '', editedAt: null, status: 'pending', errorMessage: null }] } });
    const base = { channelId: 'c1', authorId: '7', content: 'a', createdAt: 't', editedAt: null, clientLocalId: null };
    s.getState().actions.upsertServerMessage({ ...base, id: '5', clientLocalId: 'local-1' });
    s.getState().actions.upsertServerMessage({ ...base, id: '5' });
    s.getState().actions.upsertServerMessage({ ...base, id: '6', content: 'b' });
    s.getState().actions.upsertServerMessage({ ...base, id: '6', content: 'b modifié', editedAt: 't2' });
    s.getState().actions.upsertServerMessage({ ...base, channelId: 'nowhere', id: '7' });
    expect(s.getState().messagesByChannel.c1.map((m) => [m.id, m.localId, m.status, m.content])).toEqual([
      ['5', 'local-1', 'sent', 'a'],
      ['6', null, 'sent', 'b modifié'],
    ]);
    expect(s.getState().messagesByChannel.nowhere).toBeUndefined();
  });
});

describe('frame dispatch', () => {
  it('recognises a mention only as a whole word after an at sign', async () => {
    const { mentions } = await import('../social');
    const cases: [string, boolean][] = [
      ['@Nyx, tu viens ?', true],
      ['salut @nyx', true],
      ['(@Nyx)', true],
      ['@Nyx_2 tu viens ?', false],
      ['@Nyx-bis', false],
      ['@Nyx.', false],
      ['mail@Nyx', false],
      ['Nyx sans arobase', false],
      ['@Nyxou', false],
    ];
    for (const [content, expected] of cases) expect([content, mentions(content, 'Nyx')]).toEqual([content, expected]);
    expect(mentions('@a.b ok', 'a.b')).toBe(true);
    expect(mentions('@axb ok', 'a.b')).toBe(false);
  });

  async function channelSetup() {
    const b = await signedInBridge();
    sqlDouble(b);
    b.handle('plugin:notification|is_permission_granted', () => true).handle('plugin:notification|notify', () => null);
    const notify = await import('./notify');
    const sound = vi.spyOn(notify, 'playNotificationSound');
    const { startRealtimeLink } = await import('./realtime');
    const { useGroupsStore } = await import('../groups');
    const { useToastStore } = await import('./stores/toast');
    startRealtimeLink();
    const push = (message: Record<string, unknown>, type = 'chat.message.created') =>
      b.emit('ws://message', { payload: JSON.stringify({ type, message: { id: 'm1', channel_id: 'c1', author_id: '2', content: 'hello', created_at: '2026-12-16T22:00:00Z', ...message } }) });
    return { b, push, sound, groups: useGroupsStore, toasts: useToastStore };
  }

  it('notifies a channel message by the channel preference, focus and mention rules', async () => {
    const cases: { name: string; active?: boolean; focus?: boolean; pref?: 'muted' | 'mentions'; message?: Record<string, unknown>; type?: string; notified: boolean; mention?: boolean }[] = [
      { name: 'active channel, window focused', active: true, focus: true, notified: false },
      { name: 'active channel, window in the background', active: true, focus: false, notified: true },
      { name: 'another channel', notified: true },
      { name: 'own message', message: { author_id: '7' }, notified: false },
      { name: 'muted channel', pref: 'muted', message: { content: '@Nyx !' }, notified: false },
      { name: 'mentions only, with a mention', pref: 'mentions', message: { content: '@Nyx, regarde' }, notified: true, mention: true },
      { name: 'mentions only, another name', pref: 'mentions', message: { content: '@Nyx_2 regarde' }, notified: false },
      { name: 'an edit', type: 'chat.message.updated', notified: false },
      { name: 'a numeric id', message: { id: 5 }, notified: false },
    ];
    for (const c of cases) {
      vi.resetModules();
      const { b, push, sound, groups, toasts } = await channelSetup();
      vi.spyOn(document, 'hasFocus').mockReturnValue(c.focus ?? false);
      if (c.active) groups.getState().actions.setActiveChannel('c1');
      if (c.pref) groups.getState().actions.setChannelNotifPref('c1', c.pref);
      push(c.message ?? {}, c.type);
      await new Promise((r) => setTimeout(r, 0));
      const unread = groups.getState().unreadByChannel.c1;
      expect([c.name, unread?.count ?? 0]).toEqual([c.name, c.notified ? 1 : 0]);
      expect([c.name, toasts.getState().notificationToasts.length]).toEqual([c.name, c.notified ? 1 : 0]);
      expect([c.name, sound.mock.calls.map((x) => x[0])]).toEqual([c.name, c.notified ? [c.mention ? 'mention' : 'message'] : []]);
      if (c.notified) {
        await vi.waitFor(() => expect(b.callsOf('plugin:notification|notify')).toHaveLength(1));
        const title = (b.callsOf('plugin:notification|notify')[0]!.options as { title: string }).title;
        expect([c.name, title]).toEqual([c.name, c.mention ? "2 t'a mentionné" : '2']);
        expect(unread.mention).toBe(!!c.mention);
      }
      vi.restoreAllMocks();
    }
  });

  it('caches and lists a received message in a loaded channel', async () => {
    const { push } = await channelSetup();
    const { useChannelMessagesStore } = await import('../social');
    useChannelMessagesStore.setState({ messagesByChannel: { c1: [] } });
    push({ client_local_id: undefined });
    expect(useChannelMessagesStore.getState().messagesByChannel.c1).toEqual([expect.objectContaining({ id: 'm1', content: 'hello', editedAt: null, status: 'sent' })]);
  });

  it('drops frames that are not JSON objects with a text type', async () => {
    const { b, groups } = await channelSetup();
    b.emit('ws://message', { payload: 'hello' });
    b.emit('ws://message', { payload: JSON.stringify({ kind: 'x', message: { id: 'm1', channel_id: 'c1' } }) });
    expect(groups.getState().unreadByChannel).toEqual({});
  });

  it('puts a direct message in its conversation and notifies by the settings', async () => {
    const cases: { name: string; frame: Record<string, unknown>; active?: boolean; focus?: boolean; settings?: Record<string, boolean>; stored: boolean; sound: boolean; system: boolean }[] = [
      { name: 'from a friend', frame: {}, stored: true, sound: true, system: true },
      { name: 'own message', frame: { message: { id: '1', author_id: '7', content: 'moi' } }, stored: false, sound: false, system: false },
      { name: 'no friend id', frame: { friend_id: '' }, stored: false, sound: false, system: false },
      { name: 'numeric message id', frame: { message: { id: 1, author_id: '3', content: 'x' } }, stored: false, sound: false, system: false },
      { name: 'open conversation, focused', frame: {}, active: true, focus: true, stored: true, sound: false, system: false },
      { name: 'open conversation, background', frame: {}, active: true, focus: false, stored: true, sound: true, system: true },
      { name: 'notifications off', frame: {}, settings: { notificationsEnabled: false }, stored: true, sound: false, system: false },
      { name: 'sounds off', frame: {}, settings: { dmSoundEnabled: false }, stored: true, sound: false, system: true },
      { name: 'system notifications off', frame: {}, settings: { dmSystemNotifEnabled: false }, stored: true, sound: true, system: false },
    ];
    for (const c of cases) {
      vi.resetModules();
      localStorage.clear();
      const { b, sound } = await channelSetup();
      const { useDmStore } = await import('../social');
      const { useSettingsStore } = await import('./stores/settings');
      vi.spyOn(document, 'hasFocus').mockReturnValue(c.focus ?? false);
      if (c.active) useDmStore.getState().actions.setActive('3');
      if (c.settings) useSettingsStore.setState(c.settings);
      const frame = { type: 'dm.message.created', friend_id: '3', message: { id: '41', author_id: '3', content: 'coucou', created_at: '2026-12-16T21:00:00Z', pseudo: 'Kai', avatar_url: null }, ...c.frame };
      b.emit('ws://message', { payload: JSON.stringify(frame) });
      await new Promise((r) => setTimeout(r, 0));
      const messages = useDmStore.getState().messagesByConv['3'] ?? [];
      expect([c.name, messages.length]).toEqual([c.name, c.stored ? 1 : 0]);
      if (c.stored) expect(messages[0]).toEqual({ id: 'dm-41', authorId: '3', content: 'coucou', createdAt: Date.parse('2026-12-16T21:00:00Z') });
      expect([c.name, sound.mock.calls.length]).toEqual([c.name, c.sound ? 1 : 0]);
      await vi.waitFor(() =>
        expect([c.name, b.callsOf('plugin:notification|notify').map((x) => (x!.options as { title: string }).title)]).toEqual([c.name, c.system ? ['Kai'] : []]),
      );
      vi.restoreAllMocks();
    }
  });

  it('follows friends presence from presence.updated', async () => {
    const { b } = await channelSetup();
    const { useFriendsStore } = await import('../social');
    const f = useFriendsStore;
    const send = (user_id: unknown, presence: string, game: string | null) => b.emit('ws://message', { payload: JSON.stringify({ type: 'presence.updated', user_id, presence, game }) });
    const cases: [unknown, string, string | null, string, string | undefined][] = [
      [1, 'streaming', 'cs2', 'streaming', 'cs2'],
      [2, 'in-game', 'rust', 'in-game', 'rust'],
      [3, 'in-game', null, 'in-game', undefined],
      [4, 'busy', null, 'dnd', undefined],
      [5, 'phone', null, 'dnd', undefined],
      [6, 'invisible', null, 'offline', undefined],
      [7, 'away', null, 'idle', undefined],
      ['8', 'dnd', null, 'dnd', undefined],
    ];
    f.setState({ currentGame: { '4': 'wow' } });
    for (const [id, presence, game] of cases) send(id, presence, game);
    for (const [id, , , presence, game] of cases) {
      expect([id, f.getState().presence[String(id)]]).toEqual([id, presence]);
      expect([id, f.getState().currentGame[String(id)]]).toEqual([id, game]);
    }
  });
});

describe('presence polls', () => {
  it('polls friends presence every 15 s, skipping hidden pages, overlapping rounds and unchanged values', async () => {
    vi.useFakeTimers();
    const b = await signedInBridge();
    const { useFriendsStore } = await import('../social');
    const friends = useFriendsStore.getState().actions;
    let release: (() => void) | null = null;
    let answer = [{ user_id: 12, status: 'busy' }, { user_id: 13, status: 'online' }];
    b.handle('presence_query', () => new Promise((r) => (release = () => r(answer))));
    const { startFriendsPresencePoll } = await import('../social');

    const stop0 = startFriendsPresencePoll();
    expect(b.callsOf('presence_query')).toHaveLength(0); // no friend with a numeric id
    stop0();

    friends.setFriends([{ userId: '12', pseudo: 'a' }, { userId: '13', pseudo: 'b' }, { userId: 'u-local', pseudo: 'c' }, { userId: '0', pseudo: 'd' }]);
    friends.setPresence('13', 'online');
    const setPresence = vi.spyOn(useFriendsStore.getState().actions, 'setPresence');
    const stop = startFriendsPresencePoll();
    expect(b.callsOf('presence_query')).toEqual([{ token: 'tok', userIds: [12, 13] }]);
    await vi.advanceTimersByTimeAsync(15_000); // the first round still runs
    expect(b.callsOf('presence_query')).toHaveLength(1);
    release!();
    await vi.advanceTimersByTimeAsync(0);
    expect(useFriendsStore.getState().presence).toMatchObject({ '12': 'dnd', '13': 'online' });
    expect(setPresence.mock.calls).toEqual([['12', 'dnd']]);

    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(b.callsOf('presence_query')).toHaveLength(1);
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    answer = [{ user_id: 12, status: 'offline' }];
    document.dispatchEvent(new Event('visibilitychange'));
    expect(b.callsOf('presence_query')).toHaveLength(2);
    release!();
    await vi.advanceTimersByTimeAsync(0);
    expect(useFriendsStore.getState().presence['12']).toBe('offline');
    stop();
  });

  it('sets away after 15 idle minutes only from online, and back on activity', async () => {
    vi.useFakeTimers();
    const b = await signedInBridge();
    let idle = 0;
    b.handle('system_idle_seconds', () => idle);
    const { startAutoAway, setLeaveVoiceOnAway } = await import('../social');
    const { usePresenceStore } = await import('../social');
    const leave = vi.fn();
    setLeaveVoiceOnAway(leave);
    const status = () => usePresenceStore.getState().status;

    usePresenceStore.getState().actions.setStatus('busy');
    idle = 900;
    const stopBusy = startAutoAway();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(status()).toBe('busy');
    stopBusy();

    usePresenceStore.getState().actions.setStatus('online');
    idle = 899;
    const stop = startAutoAway();
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe('online');
    idle = 900;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(status()).toBe('away');
    expect(leave).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(leave).toHaveBeenCalledTimes(1);
    idle = 3;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(status()).toBe('online');

    // Back from away by hand to "busy": the return to online leaves it alone.
    idle = 1000;
    await vi.advanceTimersByTimeAsync(30_000);
    usePresenceStore.getState().actions.setStatus('busy');
    idle = 0;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(status()).toBe('busy');
    b.fail('system_idle_seconds', 'indisponible');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(status()).toBe('busy');
    stop();
  });

  it('publishes an own status change to friends and the back end', async () => {
    const b = await signedInBridge();
    b.handle('presence_set', () => null).handle('presence_heartbeat', () => null);
    const { renderHook } = await import('@testing-library/react');
    const { usePresenceHeartbeat } = await import('../social');
    const { usePresenceStore } = await import('../social');
    const { useFriendsStore } = await import('../social');
    const { useConnectivityStore } = await import('./stores/connectivity');
    useConnectivityStore.getState().actions.setWsConnected(true);
    renderHook(() => usePresenceHeartbeat());
    usePresenceStore.getState().actions.setStatus('away');
    await vi.waitFor(() => expect(b.callsOf('presence_set')).toEqual([{ token: 'tok', status: 'away' }]));
    expect(JSON.parse(String(b.callsOf('ws_send')[0]!.payload))).toEqual({ type: 'presence.update', presence: 'away', game: null });
    expect(useFriendsStore.getState().presence['7']).toBe('idle');
  });

  it('shows no nudge from the first poll after sign-in, then hands each new one over', async () => {
    vi.useFakeTimers();
    const b = await signedInBridge();
    const answers = [
      [{ id: '3', sender_id: '9', sender_pseudo: 'Kai', created_at: '2026-12-16T20:00:00Z' }, { id: '4', sender_id: '9', sender_pseudo: 'Kai', created_at: '' }],
      [],
      [{ id: '6', sender_id: '11', sender_pseudo: '', created_at: '2026-12-16T22:00:00Z' }],
    ];
    b.handle('nudge_poll', () => answers.shift() ?? []);
    const { startNudgePoll } = await import('../social');
    const { useNudgeStore } = await import('../social');
    const stop = startNudgePoll();
    await vi.advanceTimersByTimeAsync(0);
    expect(useNudgeStore.getState().received).toEqual([]);
    expect(useNudgeStore.getState().lastIncoming).toBeNull();
    await vi.advanceTimersByTimeAsync(10000);
    await vi.advanceTimersByTimeAsync(10000);
    expect(b.callsOf('nudge_poll').map((a) => a!.sinceId)).toEqual([null, '4', '4']);
    expect(useNudgeStore.getState().lastIncoming).toMatchObject({ id: '6', peerId: '11', peerName: '11', direction: 'received', at: Date.parse('2026-12-16T22:00:00Z') });
    stop();
    // A new sign-in starts over: the last id is forgotten.
    (await import('./stores/auth')).useAuthStore.setState({ token: 'tok2' });
    const stop2 = startNudgePoll();
    expect(b.callsOf('nudge_poll').at(-1)).toEqual({ token: 'tok2', sinceId: null });
    stop2();
  });

  it('refuses a second nudge to the same peer within 5 s and ignores a known incoming id', async () => {
    const { useNudgeStore } = await import('../social');
    const n = useNudgeStore.getState().actions;
    expect(n.recordSent('3', 'Kai', 1000)).not.toBeNull();
    expect(n.recordSent('3', 'Kai', 5999)).toBeNull();
    expect(n.cooldownLeft('3', 5999)).toBe(1);
    expect(n.recordSent('4', 'Lou', 5999)).not.toBeNull();
    expect(n.recordSent('3', 'Kai', 6000)).not.toBeNull();
    expect(n.receive({ id: '1', peerId: '3', peerName: 'Kai', at: 1 })).toBe(true);
    expect(n.receive({ id: '1', peerId: '3', peerName: 'Kai', at: 2 })).toBe(false);
  });

  it('shows the own presence from the live stream, then the game, then the status', async () => {
    const { ownPresenceDisplay, gameName } = await import('../social');
    const cases: [Parameters<typeof ownPresenceDisplay>[0], string, string][] = [
      [{ liveStatus: 'live', liveGame: 'cs2', detectedGame: 'rust', status: 'busy' }, 'Stream sur Counter-Strike 2', '#a855f7'],
      [{ liveStatus: 'live', liveGame: null, detectedGame: null, status: 'online' }, 'Stream sur Qu3nzo', '#a855f7'],
      [{ liveStatus: 'connecting', liveGame: null, detectedGame: 'my_cool-game', status: 'online' }, 'Joue à My Cool Game', '#57b6ff'],
      [{ liveStatus: 'idle', liveGame: null, detectedGame: null, status: 'busy' }, 'Occupé', '#f43f5e'],
    ];
    for (const [input, label, color] of cases) expect(ownPresenceDisplay(input)).toEqual({ label, color });
    expect(gameName('gta-v')).toBe('GTA V');
  });
});

describe('window close', () => {
  it('announces offline, waits at most 5 s for a stuck kill, then destroys the window', async () => {
    vi.useFakeTimers();
    const b = await signedInBridge();
    Object.defineProperty(navigator, 'userAgent', { configurable: true, get: () => 'Mozilla/5.0 (X11; Linux x86_64)' });
    localStorage.setItem('qu3nzo:installState:mc', JSON.stringify({ vars: { install_dir: '/srv/mc//' } }));
    localStorage.setItem('qu3nzo:installState:rust', JSON.stringify({ vars: { data_dir: '/srv/rust' } }));
    localStorage.setItem('qu3nzo:installState:broken', '{');
    localStorage.setItem('qu3nzo:installState:bad-pid', JSON.stringify({ vars: { install_dir: '/srv/bad' } }));
    b.handle('plugin:fs|exists', (a) => a?.path !== '/srv/none/server.pid');
    b.handle('plugin:fs|read_text_file', (a) => (a?.path === '/srv/bad/server.pid' ? 'abc' : a?.path === '/srv/mc/server.pid' ? '4242\n' : '77'));
    b.handle('plugin:shell|execute', () => new Promise(() => undefined));
    b.handle('plugin:window|destroy', () => null);
    const { useConnectivityStore } = await import('./stores/connectivity');
    useConnectivityStore.getState().actions.setWsConnected(true);
    const { installCloseHandler } = await import('./closeHandler');
    installCloseHandler();

    b.emit('window://close-requested', { label: 'voice-overlay' });
    await vi.advanceTimersByTimeAsync(0);
    expect(b.callsOf('plugin:shell|execute')).toHaveLength(0);

    b.emit('window://close-requested', { label: 'main' });
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(String(b.callsOf('ws_send')[0]!.payload))).toEqual({ type: 'presence.update', presence: 'offline', game: null });
    expect(b.callsOf('plugin:shell|execute').map((a) => a!.args).sort()).toEqual([
      ['-c', 'kill -TERM 4242 2>/dev/null || true'],
      ['-c', 'kill -TERM 77 2>/dev/null || true'],
    ]);
    expect(b.callsOf('plugin:shell|execute')[0]!.program).toBe('bash');
    await vi.advanceTimersByTimeAsync(4999);
    expect(b.callsOf('plugin:window|destroy')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(b.callsOf('plugin:window|destroy')).toEqual([{ label: 'main' }]);
  });

  it('closes at once when no server runs, and announces offline on unload only when signed in', async () => {
    const b = await signedInBridge();
    b.handle('plugin:window|destroy', () => null);
    const { useConnectivityStore } = await import('./stores/connectivity');
    const { useAuthStore } = await import('./stores/auth');
    useConnectivityStore.getState().actions.setWsConnected(true);
    const { installCloseHandler, handleCloseRequest, killCommand } = await import('./closeHandler');
    const off = installCloseHandler();
    await handleCloseRequest();
    expect(b.callsOf('plugin:window|destroy')).toHaveLength(1);
    window.dispatchEvent(new Event('beforeunload'));
    useAuthStore.setState({ token: null });
    window.dispatchEvent(new Event('beforeunload'));
    await vi.waitFor(() => expect(b.callsOf('ws_send')).toHaveLength(2));
    expect(b.callsOf('plugin:window|destroy')).toHaveLength(1);
    off();
    Object.defineProperty(navigator, 'userAgent', { configurable: true, get: () => 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' });
    expect(killCommand(12)).toEqual({ program: 'cmd', args: ['/c', 'taskkill /T /F /PID 12'] });
  });
});

describe('updates', () => {
  it('compares versions part by part', async () => {
    const { isNewerVersion } = await import('./stores/update');
    const cases: [string, string, boolean][] = [
      ['v1.2.10', '1.2.9', true],
      ['1.2', '1.2.0', false],
      ['1.3.a', '1.3.0', false],
      ['1.3.0.1', '1.3', true],
      ['2.0.0', '10.0.0', false],
      ['1.0.33', '1.0.33', false],
    ];
    for (const [a, b, newer] of cases) expect([a, b, isNewerVersion(a, b)]).toEqual([a, b, newer]);
  });

  it('counts download progress without ever showing 100 before the install', async () => {
    const { createProgressTracker } = await import('./updates');
    const known = createProgressTracker();
    expect(known({ event: 'Started', data: { contentLength: 1000 } })).toBeNull();
    expect([250, 500, 245, 5].map((chunkLength) => known({ event: 'Progress', data: { chunkLength } }))).toEqual([25, 75, 99, 99]);
    const unknown = createProgressTracker();
    unknown({ event: 'Started', data: {} });
    expect(unknown({ event: 'Progress', data: { chunkLength: 0 } })).toBeNull();
    expect([10, 1e9].map((chunkLength) => unknown({ event: 'Progress', data: { chunkLength } }))).toEqual([50, 50]);
    expect(unknown({ event: 'Finished' })).toBeNull();
  });

  it('announces an available version once, 5 s after mounting, with a "Voir" action', async () => {
    vi.useFakeTimers();
    const b = await signedInBridge();
    b.handle('plugin:os|platform', () => 'linux');
    b.handle('plugin:updater|check', () => ({ version: '1.1.0', currentVersion: '1.0.33', body: 'Corrections' }));
    b.handle('plugin:notification|is_permission_granted', () => true).handle('plugin:notification|notify', () => null);
    const { renderHook } = await import('@testing-library/react');
    const { useUpdateCheck } = await import('./updates');
    const { useUpdateStore } = await import('./stores/update');
    const { useToastStore } = await import('./stores/toast');
    renderHook(() => useUpdateCheck());
    await vi.advanceTimersByTimeAsync(4999);
    expect(b.callsOf('plugin:updater|check')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(useUpdateStore.getState()).toMatchObject({ status: 'available', availableVersion: '1.1.0', releaseNotes: 'Corrections' });
    const toast = useToastStore.getState().toasts[0];
    expect(toast).toMatchObject({ title: 'Qu3nzo 1.1.0 disponible', description: 'Une nouvelle version est prête à installer.', durationMs: 12_000 });
    toast.action!.onClick();
    expect(useUpdateStore.getState().modalOpen).toBe(true);
    expect((b.callsOf('plugin:notification|notify')[0]!.options as { title: string }).title).toBe('Qu3nzo 1.1.0 disponible');
    renderHook(() => useUpdateCheck());
    await vi.advanceTimersByTimeAsync(10_000);
    expect(b.callsOf('plugin:updater|check')).toHaveLength(1);
  });

  it('a failed check sets the error without a toast; up to date when nothing is published', async () => {
    const b = await signedInBridge();
    b.handle('plugin:os|platform', () => 'linux').fail('plugin:updater|check', 'Could not fetch a valid release JSON from the remote');
    const { runUpdateCheck } = await import('./updates');
    const { useUpdateStore } = await import('./stores/update');
    const { useToastStore } = await import('./stores/toast');
    await runUpdateCheck();
    expect(useUpdateStore.getState()).toMatchObject({ status: 'error', error: 'Impossible de contacter le serveur de mises à jour.' });
    expect(useToastStore.getState().toasts).toEqual([]);
    b.handle('plugin:updater|check', () => null);
    await runUpdateCheck();
    expect(useUpdateStore.getState()).toMatchObject({ status: 'up-to-date', error: null });
  });

  it('installs: nothing left closes with a warning, a failure stays in the dialog, success relaunches', async () => {
    const b = await signedInBridge();
    b.handle('plugin:process|restart', () => null);
    const { installUpdate } = await import('./updates');
    const { useUpdateStore } = await import('./stores/update');
    const { useToastStore } = await import('./stores/toast');
    const store = useUpdateStore.getState().actions;
    store.openModal();
    expect(await installUpdate(async () => null)).toBe('closed');
    expect(useUpdateStore.getState().modalOpen).toBe(false);
    expect(useToastStore.getState().toasts.at(-1)).toMatchObject({ variant: 'warning', title: 'Aucune mise à jour disponible' });

    store.openModal();
    const failing = { available: true, version: '1.1.0', body: null, downloadAndInstall: async () => { throw new Error('Signature invalide'); } };
    expect(await installUpdate(async () => failing)).toBe('failed');
    expect(useUpdateStore.getState()).toMatchObject({ status: 'error', error: 'Signature invalide', modalOpen: true });

    const seen: number[] = [];
    const off = useUpdateStore.subscribe((s) => seen.push(s.downloadProgress));
    const working = {
      available: true, version: '1.1.0', body: null,
      downloadAndInstall: async (on: (e: import('./updates').DownloadEvent) => void) => {
        on({ event: 'Started', data: {} });
        on({ event: 'Progress', data: { chunkLength: 10 } });
        on({ event: 'Finished' });
      },
    };
    expect(await installUpdate(async () => working)).toBe('installed');
    off();
    expect(seen.filter((p) => p === 100)).toEqual([100]);
    expect(seen.at(-1)).toBe(100);
    expect(seen).toContain(50);
    expect(useUpdateStore.getState().status).toBe('installed');
    expect(b.callsOf('plugin:process|restart')).toHaveLength(1);
  });
});
