import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArticleRecord } from '../api';
import { excerptOf, mapServerArticle, normalizeArticleTag } from './store';

/** A published article as the server lists it. */
const serverArticle = (over: Partial<ArticleRecord>): ArticleRecord => ({
  id: 3, author_id: 1, author_username: '', author_avatar_url: null, title: '', slug: 's', excerpt: null, content_md: null, cover_url: null, tags: null,
  category: null, status: 'published', published_at: null, views: 0, created_at: '', updated_at: '', ...over,
});

describe('article record', () => {
  it.each([
    ['the body', { content_md: '<p>Corps</p>', excerpt: 'e' }, '<p>Corps</p>'],
    ['the excerpt, escaped, when the body is blank', { content_md: '  ', excerpt: 'a < b' }, '<p>a &lt; b</p>'],
    ['a placeholder without either', { content_md: null, excerpt: null }, '<p><em>Article en cours de rédaction.</em></p>'],
  ])('a server article shows %s', (_, row, content) => expect(mapServerArticle(serverArticle(row)).content).toBe(content));

  it('maps the other fields and cuts the excerpt at 180 characters', () => {
    expect(mapServerArticle(serverArticle({ title: 'T', tags: '["a"]', author_username: 'lea', cover_url: 'https://x/c.jpg' }))).toMatchObject({ id: 'bdd-a-3', tags: ['a'], authorPseudo: 'lea', coverBase64: 'https://x/c.jpg' });
    expect(excerptOf(`<p>${'a'.repeat(200)}</p>`)).toHaveLength(180);
    expect(excerptOf('<p> </p>')).toBeNull();
    expect(normalizeArticleTag('  Mon Guide ')).toBe('mon-guide');
  });
});

describe('articles store', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('publishes with a session, keeps an offline article local and after the server ones on hydration', async () => {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    b.handle('article_create', () => 8).handle('article_publish', () => null).handle('article_update', () => null).handle('article_archive', () => null);
    const { useArticlesStore } = await import('./store');
    const act = useArticlesStore.getState().actions;
    const offline = await act.createArticle(null, { title: 'Hors ligne', content: '<p>x</p>', coverBase64: null, tags: [], authorPseudo: 'Moi' });
    expect(offline.id).toMatch(/^art-\d+$/);
    const online = await act.createArticle('t', { title: 'Guide', content: '<p>Bonjour</p>', coverBase64: null, tags: ['a'], authorPseudo: 'Lea' });
    expect(online.id).toBe('bdd-a-8');
    expect(b.callsOf('article_create')[0]).toMatchObject({ input: { title: 'Guide', excerpt: 'Bonjour', content_md: '<p>Bonjour</p>', tags: '["a"]' } });
    expect(String((b.callsOf('article_create')[0]?.input as Record<string, unknown>).slug)).toMatch(/^Guide [0-9a-z]+$/);
    expect(b.callsOf('article_publish')[0]).toMatchObject({ articleId: 8 });
    await act.updateArticle('t', online.id, { content: '<p>Salut</p>' });
    expect(b.callsOf('article_update')[0]).toMatchObject({ articleId: 8, input: { title: null, content_md: '<p>Salut</p>', excerpt: 'Salut', tags: null } });
    b.handle('articles_list_published', () => [serverArticle({ id: 8, title: 'Guide', content_md: '<p>Salut</p>' })]);
    await act.hydrateFromBDD('t');
    expect(useArticlesStore.getState().articles.map((a) => a.id)).toEqual(['bdd-a-8', offline.id]);
    act.openArticle('bdd-a-8');
    await act.deleteArticle('t', 'bdd-a-8');
    expect(b.callsOf('article_archive')[0]).toMatchObject({ articleId: 8 });
    expect(useArticlesStore.getState()).toMatchObject({ openArticleId: null, articles: [{ id: offline.id }] });
  });
});

describe('articles screen', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  it.each([
    { shown: 'none', before: [] as ArticleRecord[], said: `Lecture impossible${lost}` },
    { shown: 'an article read before', before: [serverArticle({ id: 4, title: 'Ancien' })], said: `Lecture impossible · ${lost}` },
  ])('says why the articles could not be read with $shown shown, never that there are none, keeps them, and lists them once calls answer again', async ({ before, said }) => {
    const { cleanup, render, screen, act, waitFor } = await import('@testing-library/react');
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble().fail('articles_list_published', lost).handle('friends_list', () => []);
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const { useArticlesStore, mapServerArticle: map } = await import('./store');
    useArticlesStore.setState({ articles: before.map(map) });
    const { default: ArticlesScreen } = await import('./ArticlesScreen');
    const { createElement } = await import('react');
    render(createElement(ArticlesScreen));
    expect((await screen.findByTestId('articles-failure', {}, { timeout: 20000 })).textContent).toBe(said);
    expect(screen.queryByText("Aucun article pour l'instant")).toBeNull();
    expect(screen.queryAllByTestId('article-card')).toHaveLength(before.length);
    b.handle('articles_list_published', () => [serverArticle({ id: 8, title: 'Guide' })]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await screen.findByText('Guide', {}, { timeout: 20000 });
    await waitFor(() => expect(screen.queryByTestId('articles-failure')).toBeNull(), { timeout: 20000 });
    cleanup();
  });
});
