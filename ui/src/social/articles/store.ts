// Articles: the published ones read from the server and those written
// without a session, kept on this computer; creating, editing and deleting
// go to the server when there is a session.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { articles as api, contentReads, type ArticleRecord } from '../api';
import { parseTags } from '../journals/model';

export interface Article { id: string; title: string; content: string; coverBase64: string | null; tags: string[]; authorPseudo: string; createdAt: string; updatedAt: string }
export type NewArticle = Pick<Article, 'title' | 'content' | 'coverBase64' | 'tags'> & { authorPseudo: string };

export const SERVER_PREFIX = 'bdd-a-';
const DEMO_IDS = ['art-1', 'art-2'];

const escapeLt = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
/** The body's text: tags removed, spaces collapsed. */
export const plainText = (html: string) => html.replace(/<[^>]*>/g, ' ').replace(/&nbsp;/g, ' ').replace(/\s+/g, ' ').trim();
/** At most 180 characters of the body's text, or null when it has none. */
export const excerptOf = (html: string) => Array.from(plainText(html)).slice(0, 180).join('') || null;
export const articleMinutes = (html: string) => Math.max(1, Math.round(plainText(html).split(' ').filter(Boolean).length / 200));
/** Trimmed, lower case, white space as "-". */
export const normalizeArticleTag = (raw: string) => raw.trim().toLowerCase().replace(/\s+/g, '-');
export const serverId = (id: string) => (id.startsWith(SERVER_PREFIX) ? Number(id.slice(SERVER_PREFIX.length)) : null);

export function mapServerArticle(r: ArticleRecord): Article {
  const md = r.content_md ?? '';
  const excerpt = r.excerpt ?? '';
  return {
    id: `${SERVER_PREFIX}${r.id}`,
    title: r.title,
    content: md.trim() ? md : excerpt.trim() ? `<p>${escapeLt(excerpt)}</p>` : '<p><em>Article en cours de rédaction.</em></p>',
    coverBase64: r.cover_url || null,
    tags: parseTags(r.tags),
    authorPseudo: r.author_username,
    createdAt: r.created_at,
    updatedAt: r.updated_at,
  };
}

interface ArticlesState {
  articles: Article[];
  openArticleId: string | null;
  editingArticleId: string | null;
  actions: {
    createArticle(token: string | null, a: NewArticle): Promise<Article>;
    updateArticle(token: string | null, id: string, patch: Partial<Pick<Article, 'title' | 'content' | 'tags' | 'coverBase64'>>): Promise<void>;
    deleteArticle(token: string | null, id: string): Promise<void>;
    openArticle(id: string): void;
    closeArticle(): void;
    startEdit(id: string | null): void;
    stopEdit(): void;
    hydrateFromBDD(token: string | null): Promise<void>;
  };
}

const isLocal = (a: Article) => !a.id.startsWith(SERVER_PREFIX);

export const useArticlesStore = keepPerAccount(create<ArticlesState>()(
  persist(
    (set, get) => ({
      articles: [],
      openArticleId: null,
      editingArticleId: null,
      actions: {
        createArticle: async (token, a) => {
          const now = new Date().toISOString();
          let id = `art-${Date.now()}`;
          if (token) {
            const tags = JSON.stringify(a.tags);
            const sid = Number(await api.create({ title: a.title, slug: `${a.title} ${Date.now().toString(36)}`, excerpt: excerptOf(a.content), content_md: a.content, tags }));
            await api.publish(sid);
            id = `${SERVER_PREFIX}${sid}`;
          }
          const article: Article = { id, title: a.title, content: a.content, coverBase64: a.coverBase64, tags: a.tags, authorPseudo: a.authorPseudo, createdAt: now, updatedAt: now };
          set((s) => ({ articles: [article, ...s.articles] }));
          return article;
        },
        updateArticle: async (token, id, patch) => {
          const sid = serverId(id);
          if (sid !== null && token) {
            await api.update(sid, {
              title: patch.title ?? null,
              content_md: patch.content ?? null,
              excerpt: patch.content !== undefined ? excerptOf(patch.content) : null,
              tags: patch.tags ? JSON.stringify(patch.tags) : null,
            });
          }
          const updatedAt = new Date().toISOString();
          set((s) => ({ articles: s.articles.map((a) => (a.id === id ? { ...a, ...patch, updatedAt } : a)) }));
        },
        deleteArticle: async (token, id) => {
          const sid = serverId(id);
          if (sid !== null && token) await api.archive(sid);
          set((s) => ({ articles: s.articles.filter((a) => a.id !== id), openArticleId: s.openArticleId === id ? null : s.openArticleId, editingArticleId: s.editingArticleId === id ? null : s.editingArticleId }));
        },
        openArticle: (openArticleId) => set({ openArticleId }),
        closeArticle: () => set({ openArticleId: null }),
        startEdit: (editingArticleId) => set({ editingArticleId }),
        stopEdit: () => set({ editingArticleId: null }),
        hydrateFromBDD: async (token) => {
          if (!token) return;
          // A read that fails leaves the articles shown: none is known gone.
          const rows = await contentReads.articlesPublished(null);
          const server = rows.map(mapServerArticle);
          // The cover picked on this computer stays with the server copy.
          const covers = new Map(get().articles.filter((a) => a.coverBase64).map((a) => [a.id, a.coverBase64]));
          set((s) => ({ articles: [...server.map((a) => ({ ...a, coverBase64: a.coverBase64 ?? covers.get(a.id) ?? null })), ...s.articles.filter(isLocal)] }));
        },
      },
    }),
    persistedForAccount<ArticlesState, { articles: Article[] }>('quenzo-articles', 1, (s) => ({ articles: s.articles.filter(isLocal) }), {
      migrate: (old) => {
        const o = (old ?? {}) as { articles?: Article[] };
        return { articles: (o.articles ?? []).filter((a) => !DEMO_IDS.includes(a.id)) } as never;
      },
    }),
  ),
));
