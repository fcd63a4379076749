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
    await expect(api.journals.create({ title: '' })).rejects.toThrow('Titre requis.');
  });

  it("sends each writer's arguments in the shape its command reads", async () => {
    const { b, api } = await setup();
    const input = { title: 'Titre' };
    const chapter = { journal_id: 7, position: 0, title: 'Un', content_md: '<p>x</p>', video_ids: null };
    const article = { title: 'Titre', slug: 'titre lq1', excerpt: null, content_md: '<p>x</p>', tags: '[]' };
    const patch = { title: null, content_md: '<p>y</p>', excerpt: 'y', tags: null };
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => api.journals.create(input), 'journal_create', { token: 't', input }],
      [() => api.journals.update(7, input), 'journal_update', { token: 't', journalId: 7, input }],
      [() => api.journals.chapterUpsert(chapter), 'journal_chapter_upsert', { token: 't', input: chapter }],
      [() => api.journals.chapterDelete(12), 'journal_chapter_delete', { token: 't', chapterId: 12 }],
      [() => api.journals.qr('mon-journal', 'Mon journal', null), 'journal_qr_get_or_create', { token: 't', journalSlug: 'mon-journal', journalTitle: 'Mon journal', coverUrl: null }],
      [() => api.articles.create(article), 'article_create', { token: 't', input: article }],
      [() => api.articles.update(3, patch), 'article_update', { token: 't', articleId: 3, input: patch }],
      [() => api.articles.archive(3), 'article_archive', { token: 't', articleId: 3 }],
      [() => api.qrApi.getOrCreate('group', '12', null), 'qu3nzo_qr_get_or_create', { token: 't', entityType: 'group', entityId: '12', label: null }],
      // The scanned token takes the session token's place: a lookup needs no sign-in.
      [() => api.qrApi.lookup('0123456789abcdef'), 'qu3nzo_qr_lookup', { token: '0123456789abcdef' }],
      [() => api.activity.userDetail(9), 'activity_user_detail', { token: 't', targetUserId: 9, sinceHours: 24 }],
      [() => api.mediaExpiry.renew('post', 4), 'media_renew', { token: 't', kind: 'post', id: 4 }],
    ];
    // A command whose reply is decoded gets one of its shape (the new id of a creation).
    const replies: Record<string, unknown> = {
      qu3nzo_qr_get_or_create: { token: '0123456789abcdef', owner_id: 7, entity_type: 'group', entity_id: '12', label: null, scan_count: 0, created_at: '2026-12-29T08:00:00Z' },
      journal_qr_get_or_create: { token: '0123456789abcdef', owner_id: 7, journal_slug: 'mon-journal', journal_title: 'Mon journal', cover_url: null, scan_count: 0, created_at: '2026-12-29T08:00:00Z' },
      activity_user_detail: { user_id: 9, pseudo: 'ana', since_hours: 24, total_events: 0, by_page: [], by_feature: [], recent: [] },
      journal_create: 41,
      journal_chapter_upsert: 5,
      article_create: 3,
      qu3nzo_qr_lookup: { token: '0123456789abcdef', owner_id: 7, entity_type: 'group', entity_id: '12', label: null, scan_count: 1 },
      media_renew: 'Média renouvelé pour 1 mois.',
    };
    for (const [call, cmd, args] of cases) {
      b.handle(cmd, () => replies[cmd] ?? null);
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
