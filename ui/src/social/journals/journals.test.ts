import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mapStoredJournal, readingMinutes, slugify, withDefaults, type JournalEntry } from './model';
import { archive, digestItems, digestSummary, discover } from './discovery';
import { extractQrToken } from './qr';

/** A chapter as the server answers it. */
const storedChapter = (over: { id?: number; position: number; title: string | null; content_md?: string | null }) => ({
  id: 1, journal_id: 7, content_md: null, video_ids: null, created_at: '', updated_at: '', ...over,
});

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 11, 19, 12);

describe('journal record', () => {
  it.each([
    ['Été 2024 — Récap !', 'ete-2024-recap'],
    ['   ', 'untitled'],
    ['Tips & Tricks!', 'tips-tricks'],
    ['x'.repeat(90), 'x'.repeat(80)],
  ])('slug of %j is %j', (title, slug) => expect(slugify(title)).toBe(slug));

  it('reads one minute per 220 words, at least one', () => {
    expect(readingMinutes('')).toBe(1);
    expect(readingMinutes(`<p>${'mot '.repeat(660)}</p>`)).toBe(3);
  });

  it('maps a stored journal: chapter ids and titles, tags, published time, an empty journal gets one chapter', () => {
    const row = { id: 7, author_id: 2, author_username: 'lea', author_avatar_url: null, title: 'Carnet', description: 'Résumé', cover_url: null, tags: '["rpg","x"]', status: 'published', group_id: '12', created_at: '2026-12-01T10:00:00Z', updated_at: '2026-12-02T10:00:00Z' };
    const e = mapStoredJournal(row, [storedChapter({ position: 1, title: '', content_md: '<p>b</p>' }), storedChapter({ position: 0, title: 'Début', content_md: '<p>a</p>' })], NOW);
    expect(e).toMatchObject({ id: 'bdd-j-7', authorPseudo: 'lea', summary: 'Résumé', tags: ['rpg', 'x'], status: 'published', publishedAt: Date.parse('2026-12-02T10:00:00Z'), groupId: '12', layout: 'magazine', views: 0 });
    expect(e.chapters.map((c) => [c.id, c.title])).toEqual([['bdd-j-7-ch0', 'Début'], ['bdd-j-7-ch1', 'Chapitre 2']]);
    const bare = mapStoredJournal({ ...row, tags: 'not json', status: 'draft' }, [], NOW);
    expect(bare).toMatchObject({ tags: [], status: 'draft', publishedAt: null });
    expect(bare.chapters.map((c) => c.title)).toEqual(['Chapitre 1']);
  });

  it('fills what an old stored entry lacks', () => {
    const e = withDefaults({ id: 'je-1', title: 'Vieux', createdAt: 5, publishedAt: 9 } as JournalEntry);
    expect(e).toMatchObject({ updatedAt: 9, layout: 'magazine', visibility: 'public', scheduledAt: null, destinations: ['homepage'], coverDesign: { bgGradient: 'aurora', titleFont: 'fraunces', accentColor: '#22d3ee' } });
  });
});

const entry = (id: string, over: Partial<JournalEntry> = {}) =>
  withDefaults({ id, title: id, authorPseudo: 'toi', status: 'published', createdAt: NOW - DAY, publishedAt: NOW - DAY, chapters: [], ...over }, NOW);

describe('discovery and archive', () => {
  it('keeps tomorrow’s journal in the archive, the 8-day-old one only in “À découvrir”, equal scores in store order', () => {
    const entries = [
      entry('a', { views: 1 }),
      entry('b', { views: 1 }),
      entry('old', { publishedAt: NOW - 8 * DAY, createdAt: NOW - 8 * DAY, likes: 50 }),
      entry('later', { scheduledAt: NOW + DAY }),
      entry('draft', { status: 'draft', publishedAt: null }),
    ];
    const d = discover(entries, null, NOW);
    expect(d.top.map((e) => e.id)).toEqual(['a', 'b']);
    expect(d.others.map((e) => e.id)).toEqual(['old']);
    const a = archive(entries, NOW);
    expect(a.scheduled.map((e) => e.id)).toEqual(['later']);
    expect(a.drafts.map((e) => e.id)).toEqual(['draft']);
    expect(discover(entries, 'minimal', NOW).empty).toBe(true);
  });
});

describe('weekly digest', () => {
  const week = NOW - 3 * DAY;
  it('takes the week’s journals, else every published one, at most five, by weight', () => {
    const inWeek = [entry('w1', { publishedAt: week + DAY, likes: 1 }), entry('w2', { publishedAt: week + DAY, views: 100 })];
    expect(digestItems([...inWeek, entry('before', { publishedAt: week - DAY, likes: 99 })], week).map((i) => i.journalId)).toEqual(['w2', 'w1']);
    const older = Array.from({ length: 7 }, (_, i) => entry(`o${i}`, { publishedAt: week - DAY, likes: i }));
    expect(digestItems(older, week).map((i) => i.journalId)).toEqual(['o6', 'o5', 'o4', 'o3', 'o2']);
  });

  it('summarises the first chapter: whole up to 140 characters, else 137 and an ellipsis', () => {
    const ch = (html: string) => ({ id: 'c', title: 'c', contentHtml: html, attachments: [], readingMinutes: 1 });
    expect(digestSummary(entry('x', { chapters: [ch(`<p>${'a'.repeat(140)}</p>`)] }))).toBe('a'.repeat(140));
    expect(digestSummary(entry('x', { chapters: [ch(`<p>${'a'.repeat(136)} b c d e</p>`)] }))).toBe(`${'a'.repeat(136)}…`);
    expect(digestSummary(entry('x', { chapters: [ch('<p></p>')] }))).toBe('Résumé indisponible (chapitre vide).');
  });

  it('keeps one digest per week', async () => {
    const { useDigestStore } = await import('./discovery');
    const act = useDigestStore.getState().actions;
    act.generateDigest(week, [entry('a')]);
    act.generateDigest(week, [entry('a'), entry('b')]);
    expect(useDigestStore.getState().digests.map((d) => d.items.length)).toEqual([2]);
  });
});

describe('scanned text', () => {
  it.each([
    ['a sentence with the link in upper case', 'Scanne ça : qu3nzo://q/0123456789ABCDEF merci', '0123456789abcdef'],
    ['a bare token, trimmed', '  0123456789abcdef\n', '0123456789abcdef'],
    ['15 hexadecimal digits', '0123456789abcde', null],
    ['17 hexadecimal digits', '0123456789abcdef0', null],
    ['a link with 17 digits', 'qu3nzo://q/0123456789abcdef0', null],
    ['a journal link', 'qu3nzo://journal/mon-journal', null],
  ])('%s', (_, text, token) => expect(extractQrToken(text)).toBe(token));
});

describe('journal store against the back end', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });
  async function setup() {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: 't' });
    const { useJournalStore } = await import('./store');
    return { b, store: useJournalStore };
  }

  it('publishes a stored journal: metadata, chapters in order, stale chapters deleted, then the publication', async () => {
    const { b, store } = await setup();
    const stored = Array.from({ length: 5 }, (_, position) => storedChapter({ id: 100 + position, position, title: `c${position}` }));
    b.handle('journal_chapters_get', () => stored).handle('journal_update', () => null).handle('journal_chapter_upsert', () => 1).handle('journal_chapter_delete', () => null).handle('journal_publish', () => null);
    const act = store.getState().actions;
    const e = act.createEntry('Trois chapitres');
    store.setState((s) => ({ entries: s.entries.map((x) => (x.id === e.id ? { ...x, id: 'bdd-j-9' } : x)) }));
    act.addChapter('bdd-j-9');
    act.addChapter('bdd-j-9', 'Fin');
    await act.publishEntry('bdd-j-9', 't');
    expect(b.calls.map((c) => c.cmd)).toEqual(['journal_update', 'journal_chapters_get', 'journal_chapter_upsert', 'journal_chapter_upsert', 'journal_chapter_upsert', 'journal_chapter_delete', 'journal_chapter_delete', 'journal_publish']);
    expect(b.callsOf('journal_chapter_upsert').map((a) => [(a?.input as Record<string, unknown>).position, (a?.input as Record<string, unknown>).title])).toEqual([[0, 'Chapitre 1'], [1, 'Chapitre 2'], [2, 'Fin']]);
    expect(b.callsOf('journal_chapter_delete').map((a) => a?.chapterId)).toEqual([103, 104]);
    expect(store.getState().entries[0]).toMatchObject({ status: 'published' });
  });

  it('creates a local draft on the server and takes its id; without a session only marks it', async () => {
    const { b, store } = await setup();
    b.handle('journal_create', () => 41).handle('journal_chapters_get', () => []).handle('journal_chapter_upsert', () => 1).handle('journal_publish', () => null);
    const act = store.getState().actions;
    const e = act.createEntry('  ', '12');
    expect(e.title).toBe('Nouveau journal');
    await act.publishEntry(e.id, 't');
    expect(b.callsOf('journal_create')[0]).toMatchObject({ input: { title: 'Nouveau journal', description: null, tags: '[]', group_id: '12' } });
    expect(store.getState()).toMatchObject({ currentEntryId: 'bdd-j-41', entries: [{ id: 'bdd-j-41', status: 'published' }] });
    const local = act.createEntry('Hors ligne');
    await act.publishEntry(local.id, null);
    expect(b.callsOf('journal_create')).toHaveLength(1);
    expect(store.getState().entries.find((x) => x.id === local.id)?.status).toBe('published');
  });

  it('hydrates: server journals replace the stored ones, drafts follow; a group answer only replaces its own', async () => {
    const { b, store } = await setup();
    const act = store.getState().actions;
    act.createEntry('Brouillon');
    store.setState((s) => ({ entries: [...s.entries, entry('bdd-j-3')] }));
    b.handle('journals_list_published', () => [{
      id: 5, author_id: 2, author_username: 'lea', author_avatar_url: null, title: 'Nouveau', description: null, cover_url: null, status: 'published', tags: null, group_id: null,
      created_at: '2026-12-01T00:00:00Z', updated_at: '2026-12-01T00:00:00Z',
    }]).handle('journal_chapters_get', () => []);
    await act.hydrateFromBDD();
    expect(store.getState().entries.map((e) => e.title)).toEqual(['Nouveau', 'Brouillon']);
    b.handle('journals_list_by_group', () => []);
    await act.hydrateGroupFromBDD('12');
    expect(store.getState().entries).toHaveLength(2);
    b.handle('journals_list_published', () => []);
    await act.hydrateFromBDD();
    expect(store.getState().entries.map((e) => e.title)).toEqual(['Brouillon']);
  });

  it('keeps the last chapter and moves the current one when a chapter goes', async () => {
    const { store } = await setup();
    const act = store.getState().actions;
    const e = act.createEntry('J');
    expect(act.removeChapter(e.id, e.chapters[0].id)).toBe(false);
    act.addChapter(e.id);
    const [first, second] = store.getState().entries[0].chapters;
    expect(store.getState().currentChapterId).toBe(second.id);
    expect(act.removeChapter(e.id, second.id)).toBe(true);
    expect(store.getState().currentChapterId).toBe(first.id);
    act.updateEntryMeta(e.id, { tags: Array.from({ length: 11 }, (_, i) => `t${i}`) });
    expect(store.getState().entries[0].tags).toHaveLength(10);
  });
});

describe('journals screen', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  const published = (id: number, title: string) => ({
    id, author_id: 2, author_username: 'lea', author_avatar_url: null, title, description: null, cover_url: null, status: 'published', tags: null, group_id: null,
    created_at: '2026-12-01T00:00:00Z', updated_at: '2026-12-01T00:00:00Z',
  });
  it.each([
    { shown: 'none', before: [] as number[], failing: 'journals_list_published', said: `Lecture impossible${lost}` },
    { shown: 'a journal read before', before: [4], failing: 'journals_list_published', said: `Lecture impossible · ${lost}` },
    // Chapters that could not be read are never counted as none.
    { shown: 'none, their chapters failing', before: [] as number[], failing: 'journal_chapters_get', said: `Lecture impossible${lost}` },
  ])('says why the journals could not be read with $shown shown, never that there are none, keeps them, and lists them once calls answer again', async ({ before, failing, said }) => {
    const { cleanup, render, screen, act, waitFor } = await import('@testing-library/react');
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble().handle('journal_chapters_get', () => []).handle('friends_list', () => []);
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const { useJournalStore } = await import('./store');
    b.handle('journals_list_published', () => before.map((id) => published(id, 'Ancien')));
    await useJournalStore.getState().actions.hydrateFromBDD();
    if (failing === 'journal_chapters_get') b.handle('journals_list_published', () => [published(8, 'Nouveau')]);
    b.fail(failing, lost);
    const { default: JournalsScreen } = await import('./JournalsScreen');
    const { createElement } = await import('react');
    render(createElement(JournalsScreen));
    expect((await screen.findByTestId('journals-failure', {}, { timeout: 20000 })).textContent).toBe(said);
    expect(screen.queryByText('Pas encore de journal public')).toBeNull();
    expect(screen.queryAllByText('Ancien').length > 0).toBe(before.length > 0);
    b.handle('journals_list_published', () => [published(8, 'Nouveau')]).handle('journal_chapters_get', () => []);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await waitFor(() => expect(screen.queryAllByText('Nouveau').length).toBeGreaterThan(0), { timeout: 20000 });
    expect(screen.queryByTestId('journals-failure')).toBeNull();
    cleanup();
  });
});
