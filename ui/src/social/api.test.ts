import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setup(token: string | null = 't') {
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../shell/stores/auth')).useAuthStore.setState({ token });
  return { b, api: await import('./api') };
}

describe('wrappers', () => {
  it('list readers degrade to an empty list, writers let failures through', async () => {
    const { b, api } = await setup();
    b.fail('journals_list_published', 'Erreur base de données : x').fail('journal_create', 'Titre requis.');
    expect(await api.journals.listPublished()).toEqual([]);
    await expect(api.journals.create({})).rejects.toThrow('Titre requis.');
  });

  it("sends each writer's arguments in the shape its command reads", async () => {
    const { b, api } = await setup();
    const input = { title: 'Titre' };
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => api.journals.create(input), 'journal_create', { token: 't', input }],
      [() => api.journals.update('j1', input), 'journal_update', { token: 't', journalId: 'j1', input }],
      [() => api.journals.chapterUpsert(input), 'journal_chapter_upsert', { token: 't', input }],
      [() => api.articles.create(input), 'article_create', { token: 't', input }],
      [() => api.articles.update('a1', input), 'article_update', { token: 't', articleId: 'a1', input }],
      [() => api.activity.userDetail('9'), 'activity_user_detail', { token: 't', targetUserId: '9', sinceHours: 24 }],
      [() => api.mediaExpiry.renew('post', 4), 'media_renew', { token: 't', kind: 'post', id: 4 }],
    ];
    for (const [call, cmd, args] of cases) {
      b.handle(cmd, () => null);
      await call();
      expect(b.callsOf(cmd).at(-1), cmd).toEqual(args);
    }
  });

  it('shares one image fetch per https address and leaves other addresses alone', async () => {
    const { b, api } = await setup();
    b.handle('fetch_image_data_url', () => 'data:image/png;base64,AA');
    expect(api.fetchImageDataUrl('/qu3nzo.webp')).toBe('/qu3nzo.webp');
    expect(api.fetchImageDataUrl('data:x')).toBe('data:x');
    const one = api.fetchImageDataUrl('https://cdn.example/a.png');
    const two = api.fetchImageDataUrl('https://cdn.example/a.png');
    expect(one).toBe(two);
    await one;
    expect(b.callsOf('fetch_image_data_url')).toHaveLength(1);
  });
  it('forgets a failed image fetch so the next call asks again', async () => {
    const { b, api } = await setup();
    b.fail('fetch_image_data_url', 'Image trop lourde.');
    await expect(api.fetchImageDataUrl('https://cdn.example/big.png')).rejects.toThrow('Image trop lourde.');
    b.handle('fetch_image_data_url', () => 'data:image/png;base64,AA');
    expect(await api.fetchImageDataUrl('https://cdn.example/big.png')).toBe('data:image/png;base64,AA');
    expect(b.callsOf('fetch_image_data_url')).toHaveLength(2);
  });
});

describe('activity tracking', () => {
  it('sends one event per page and feature within 5 s', async () => {
    vi.useFakeTimers();
    const { b } = await setup();
    b.handle('activity_track', () => null);
    const { createTracker } = await import('./activity');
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
