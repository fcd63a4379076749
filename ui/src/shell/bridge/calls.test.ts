import { beforeEach, describe, expect, it, vi } from 'vitest';
import { publicProfile } from '../../social/testing';
import type { PrivacyDTO } from '../../generated/accounts.records';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setup(env: 'prod' | 'preprod', mock: boolean) {
  const { installBridgeDouble } = await import('./double');
  const b = installBridgeDouble();
  const { installMockGate } = await import('../mockGate');
  const { useEnvStore } = await import('../stores/env');
  const { useMockStore } = await import('../mock');
  installMockGate();
  useEnvStore.setState({ env });
  useMockStore.getState().setEnabled(mock);
  const commands = await import('./calls');
  return { b, commands };
}

describe('callCommand and mock mode', () => {
  it('answers routed names from the data set in preprod with mock on', async () => {
    const { b, commands } = await setup('preprod', true);
    b.handle('auth_login', () => 'back end');
    const groups = (await commands.callCommand('group_my_list')) as { id: string }[];
    expect(groups.map((g) => g.id)).toEqual(['g-1', 'g-2', 'g-3']);
    groups[0].id = 'changed';
    expect(((await commands.callCommand('group_my_list')) as { id: string }[])[0].id).toBe('g-1');
    expect(await commands.callCommand('group_get_kind', { id: 'g-2' })).toMatchObject({ id: 'g-2', kind: 'association' });
    expect(await commands.callCommand('auth_login')).toBe('back end');
    expect(b.callsOf('group_my_list')).toHaveLength(0);
  });

  it('always reaches the back end in prod', async () => {
    const { b, commands } = await setup('prod', true);
    b.handle('group_my_list', () => ['real']);
    expect(await commands.callCommand('group_my_list')).toEqual(['real']);
  });

  it('reloads a broken collection from its seed and keeps the others', async () => {
    localStorage.setItem('qu3nzo-mock-data-v1', JSON.stringify({ posts: 5, users: [{ id: 'mine' }] }));
    const { commands } = await setup('preprod', true);
    expect(((await commands.callCommand('posts_feed')) as unknown[]).length).toBe(3);
    expect(await commands.callCommand('users_list')).toEqual([{ id: 'mine' }]);
  });

  it('resetAll discards local edits of the data set', async () => {
    localStorage.setItem('qu3nzo-mock-data-v1', JSON.stringify({ users: [{ id: 'mine' }] }));
    const { commands } = await setup('preprod', true);
    const { useMockStore } = await import('../mock');
    expect(await commands.callCommand('users_list')).toEqual([{ id: 'mine' }]);
    useMockStore.getState().resetAll();
    expect(((await commands.callCommand('users_list')) as { id: string }[]).map((u) => u.id)).toEqual(['u-1', 'u-2', 'u-3', 'u-4', 'u-5']);
    expect(JSON.parse(localStorage.getItem('qu3nzo-mock-data-v1')!).users).toHaveLength(5);
    expect(useMockStore.getState().lastResetAt).not.toBeNull();
  });
});

// The content wrappers' commands, as their families list them.
const CONTENT_COMMANDS = [
  'journals_list_published', 'journals_list_by_group', 'journal_chapters_get', 'journal_create', 'journal_update', 'journal_publish', 'journal_archive',
  'journal_chapter_upsert', 'journal_chapter_delete', 'articles_list_published', 'article_create', 'article_update', 'article_publish', 'article_archive',
  'highlights_list_trending', 'highlights_list_by_player', 'video_channels_list', 'videos_list_published', 'video_publish_from_record', 'tv_channels_list',
  'tv_channel_items_list', 'tv_channel_now_playing', 'tv_channel_create', 'tv_channel_add_item', 'tv_channel_fill_top_clips', 'tv_channel_remove_item',
  'tv_channel_delete', 'media_expiring_list', 'media_renew', 'presence_query', 'presence_set', 'notifications_list', 'notifications_mark_read',
];

type AnyDecoders = Record<string, (v: unknown, at: string) => unknown>;
type AnyCommands = Record<string, { args: unknown; reply: unknown; session: boolean }>;
async function replyDecoders(): Promise<AnyDecoders[]> {
  const files = import.meta.glob('../../generated/*.records.ts');
  const tables: AnyDecoders[] = [];
  for (const load of Object.values(files)) {
    const module = (await load()) as Record<string, unknown>;
    for (const [name, value] of Object.entries(module)) if (name.endsWith('_REPLY_DECODERS')) tables.push(value as AnyDecoders);
  }
  return tables;
}

describe('mock mode and the callers', () => {
  it('sends every typed and listed call to the back end, writes included', async () => {
    const { b, commands } = await setup('preprod', true);
    const tables = await replyDecoders();
    const sent: string[] = [];
    for (const decoders of tables) {
      const typed = commands.typedCommandsOf<AnyCommands>(decoders) as unknown as { call(cmd: string, args?: unknown): Promise<unknown> };
      for (const cmd of Object.keys(decoders)) {
        await typed.call(cmd, {}).catch(() => undefined);
        sent.push(cmd);
      }
    }
    expect(sent.length).toBeGreaterThan(500);
    expect(b.calls.map((c) => c.cmd)).toEqual(sent);
    const listed = commands.commandsOf<'group_my_list' | 'posts_feed' | 'group_create'>();
    await listed.list('group_my_list');
    await listed.withToken('group_create', { name: 'x' }).catch(() => undefined);
    await listed.call('posts_feed').catch(() => undefined);
    expect(b.calls.slice(sent.length).map((c) => c.cmd)).toEqual(['group_my_list', 'group_create', 'posts_feed']);
  });

  it('answers the content wrappers from the data set where it routes them, each answer read by its decoder', async () => {
    const { b, commands } = await setup('preprod', true);
    const tables = await replyDecoders();
    const decodersOf = (cmd: string) => tables.find((t) => cmd in t)!;
    const { mockCollectionFor } = await import('../mock');
    const answered: string[] = [];
    for (const cmd of CONTENT_COMMANDS) {
      const preview = commands.previewCommandsOf<AnyCommands>(decodersOf(cmd)) as unknown as { withToken(cmd: string, args?: unknown): Promise<unknown> };
      const before = b.calls.length;
      if (mockCollectionFor(cmd)) {
        // A sample that does not have the command's record rejects here.
        await preview.withToken(cmd, { ids: [1], limit: 50 });
        answered.push(cmd);
        expect(b.calls.length, cmd).toBe(before);
      } else {
        await preview.withToken(cmd, {}).catch(() => undefined);
        expect(b.calls.slice(before).map((c) => c.cmd), cmd).toEqual([cmd]);
      }
    }
    expect(answered).toEqual(['notifications_list', 'notifications_mark_read']);
  });

  it('shows the sample notifications and keeps a read mark off the back end', async () => {
    const { b } = await setup('preprod', true);
    const { useAuthStore } = await import('../stores/auth');
    useAuthStore.setState({ token: 'tok' });
    const { notificationsApi, journals } = await import('../../social/api');
    const rows = await notificationsApi.list(50);
    expect(rows.map((r) => [r.id, r.kind, r.title])).toEqual([[1, 'system', 'Notification 1'], [2, 'system', 'Notification 2'], [3, 'system', 'Notification 3']]);
    expect(await notificationsApi.markRead([1, 2])).toBeNull();
    b.handle('journals_list_published', () => []);
    expect(await journals.listPublished()).toEqual([]);
    expect(b.calls.map((c) => c.cmd)).toEqual(['journals_list_published']);
  });
});

describe('the typed command layer', () => {
  it('adds the session token of the auth store to the calls that need it, and only to them', async () => {
    const { b, commands } = await setup('prod', false);
    const { useAuthStore } = await import('../stores/auth');
    b.handle('nudge_poll', () => []).handle('universal_search', () => []);
    const social = commands.commandsOf<'nudge_poll' | 'universal_search'>();
    await social.withToken('nudge_poll', { sinceId: 4 });
    useAuthStore.setState({ token: 'tok' });
    await social.withToken('nudge_poll', { sinceId: 5 });
    await social.call('universal_search', { query: 'kai', limit: 5 });
    // A new session is read at the next call, not kept from an earlier one.
    useAuthStore.setState({ token: 'tok2' });
    await social.withToken('nudge_poll');
    expect(b.callsOf('nudge_poll')).toEqual([{ token: null, sinceId: 4 }, { token: 'tok', sinceId: 5 }, { token: 'tok2' }]);
    expect(b.callsOf('universal_search')).toEqual([{ query: 'kai', limit: 5 }]);
  });

  it('wraps the areas\' commands with the token and the arguments their commands read', async () => {
    const { b } = await setup('prod', false);
    const { useAuthStore } = await import('../stores/auth');
    useAuthStore.setState({ token: 'tok' });
    const { presenceApi, profilesApi } = await import('../../social/api');
    const { privacyApi, shellApi } = await import('../api');
    const privacy: PrivacyDTO = {
      profile_visibility: 'public', show_online_status: true, friend_request_policy: 'everyone', dm_policy: 'friends', searchable_in_discover: true, read_receipts: true,
      family_safe_mode: false, post_default_visibility: 'public',
    };
    const cases: [() => Promise<unknown>, string, Record<string, unknown> | undefined][] = [
      [() => presenceApi.query([12, 13]), 'presence_query', { token: 'tok', userIds: [12, 13] }],
      [() => presenceApi.idleSeconds(), 'system_idle_seconds', undefined],
      [() => profilesApi.get(null), 'profile_get', { token: 'tok', targetUserId: null }],
      [() => privacyApi.update(privacy), 'privacy_update', { token: 'tok', data: privacy }],
      [() => shellApi.linkConnect(), 'ws_connect', { token: 'tok' }],
      [() => shellApi.linkSend('{}'), 'ws_send', { payload: '{}' }],
    ];
    // Each answers a reply of its command's shape.
    const replies: Record<string, unknown> = { presence_query: [], system_idle_seconds: 0, profile_get: publicProfile({ user_id: '7' }), privacy_update: privacy };
    for (const [call, cmd, args] of cases) {
      b.handle(cmd, () => replies[cmd] ?? null);
      await call();
      expect(b.callsOf(cmd).at(-1), cmd).toEqual(args);
    }
  });

  it('reads a failing or odd list answer as an empty list and lets other failures through', async () => {
    const { b, commands } = await setup('prod', false);
    const api = commands.commandsOf<'friends_list' | 'friend_block'>();
    b.fail('friends_list', 'Erreur base de données : x').fail('friend_block', 'Permission refusée pour cette action.');
    expect(await api.list('friends_list')).toEqual([]);
    b.handle('friends_list', () => ({ rows: 1 }));
    expect(await api.list('friends_list')).toEqual([]);
    await expect(api.withToken('friend_block', { targetUserId: '9' })).rejects.toThrow('Permission refusée pour cette action.');
  });
});
