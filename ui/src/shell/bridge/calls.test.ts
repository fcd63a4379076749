import { beforeEach, describe, expect, it, vi } from 'vitest';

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

describe('wrappers', () => {
  it('list readers degrade to an empty list, writers let failures through', async () => {
    const { b, commands } = await setup('prod', false);
    b.fail('journals_list_published', 'Erreur base de données : x').fail('journal_create', 'Titre requis.');
    expect(await commands.journals.listPublished('t')).toEqual([]);
    await expect(commands.journals.create('t', {})).rejects.toThrow('Titre requis.');
  });

  it('sends each writer\'s arguments in the shape its command reads', async () => {
    const { b, commands } = await setup('prod', false);
    const input = { title: 'Titre' };
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => commands.journals.create('t', input), 'journal_create', { token: 't', input }],
      [() => commands.journals.update('t', 'j1', input), 'journal_update', { token: 't', journalId: 'j1', input }],
      [() => commands.journals.chapterUpsert('t', input), 'journal_chapter_upsert', { token: 't', input }],
      [() => commands.articles.create('t', input), 'article_create', { token: 't', input }],
      [() => commands.articles.update('t', 'a1', input), 'article_update', { token: 't', articleId: 'a1', input }],
      [() => commands.videos.publishFromRecord('t', input), 'video_publish_from_record', { token: 't', input }],
      [() => commands.tvChannels.removeItem('t', 'c1', 'i1'), 'tv_channel_remove_item', { token: 't', channelId: 'c1', itemId: 'i1' }],
      [() => commands.tvChannels.fillTopClips('t', 'c1'), 'tv_channel_fill_top_clips', { token: 't', channelId: 'c1', limit: null }],
      [() => commands.bugs.report('', input), 'bug_report', { token: '', input }],
      [() => commands.activity.userDetail('t', '9'), 'activity_user_detail', { token: 't', targetUserId: '9', sinceHours: 24 }],
    ];
    for (const [call, cmd, args] of cases) {
      b.handle(cmd, () => null);
      await call();
      expect(b.callsOf(cmd).at(-1), cmd).toEqual(args);
    }
  });

  it('shares one image fetch per https address and leaves other addresses alone', async () => {
    const { b, commands } = await setup('prod', false);
    b.handle('fetch_image_data_url', () => 'data:image/png;base64,AA');
    expect(commands.fetchImageDataUrl('/qu3nzo.webp')).toBe('/qu3nzo.webp');
    expect(commands.fetchImageDataUrl('data:x')).toBe('data:x');
    const one = commands.fetchImageDataUrl('https://cdn.example/a.png');
    const two = commands.fetchImageDataUrl('https://cdn.example/a.png');
    expect(one).toBe(two);
    await one;
    expect(b.callsOf('fetch_image_data_url')).toHaveLength(1);
  });
  it('forgets a failed image fetch so the next call asks again', async () => {
    const { b, commands } = await setup('prod', false);
    b.fail('fetch_image_data_url', 'Image trop lourde.');
    await expect(commands.fetchImageDataUrl('https://cdn.example/big.png')).rejects.toThrow('Image trop lourde.');
    b.handle('fetch_image_data_url', () => 'data:image/png;base64,AA');
    expect(await commands.fetchImageDataUrl('https://cdn.example/big.png')).toBe('data:image/png;base64,AA');
    expect(b.callsOf('fetch_image_data_url')).toHaveLength(2);
  });
});

describe('activity tracking', () => {
  it('sends one event per page and feature within 5 s', async () => {
    vi.useFakeTimers();
    const { b } = await setup('prod', false);
    b.handle('activity_track', () => null);
    const { createTracker } = await import('../../social/activity');
    const track = createTracker();
    track('scope:globe', 'dm_send');
    vi.advanceTimersByTime(3000);
    track('scope:globe', 'dm_send');
    expect(b.callsOf('activity_track')).toHaveLength(1);
    vi.advanceTimersByTime(3000);
    track('scope:globe', 'dm_send');
    expect(b.callsOf('activity_track')).toHaveLength(2);
    vi.useRealTimers();
  });
});
