// The forum's rules that need no screen: reading the answers, the body's
// emptiness and length, the topic search, the time labels, the category
// form and the addresses of embedded videos.
import type { ForumCategory as ForumCategoryRecord, ForumPost as ForumPostRecord, ForumTopic as ForumTopicRecord, TopicList, TopicPosts } from '../../generated/groups.records';
import { htmlToPlainText } from '../../shell/kit';
import { formatDateTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';

export const BODY_LIMIT = 16000;
export const TITLE_LIMIT = 255;

export interface ForumCategory { id: string; slug: string; name: string; emoji: string | null; color: string | null; topicCount: number }
export interface ForumAuthor { pseudo: string; nickname: string | null; usernameStyle: string | null; avatarUrl: string | null }
export interface ForumTopic extends ForumAuthor {
  id: string; title: string; body: string; category: string; createdAt: string; lastReplyAt: string | null; replyCount: number; pinned: boolean; locked: boolean;
}
export interface ForumPost extends ForumAuthor { id: string; body: string; createdAt: string }

// The screens' shapes of the forum records, in camelCase.
const authorOf = (r: ForumTopicRecord | ForumPostRecord): ForumAuthor => ({
  pseudo: r.author_pseudo, nickname: r.author_nickname, usernameStyle: r.author_username_style, avatarUrl: r.author_avatar_url,
});

export const categoryFromRow = (r: ForumCategoryRecord): ForumCategory => ({
  id: r.id, slug: r.slug, name: r.name, emoji: r.emoji, color: r.color, topicCount: r.topic_count,
});
export const topicFromRow = (r: ForumTopicRecord): ForumTopic => ({
  ...authorOf(r), id: r.id, title: r.title, body: r.body, category: r.category, createdAt: r.created_at,
  lastReplyAt: r.last_reply_at, replyCount: r.reply_count, pinned: r.pinned, locked: r.locked,
});
export const postFromRow = (r: ForumPostRecord): ForumPost => ({ ...authorOf(r), id: r.id, body: r.body, createdAt: r.created_at });

/** The topic listing's answer: categories and topics. */
export function readTopicList(answer: TopicList): { categories: ForumCategory[]; topics: ForumTopic[] } {
  return { categories: answer.categories.map(categoryFromRow), topics: answer.topics.map(topicFromRow) };
}
/** A thread: the topic and its replies (oldest first). */
export function readThread(answer: TopicPosts): { topic: ForumTopic | null; posts: ForumPost[] } {
  return { topic: topicFromRow(answer.topic), posts: answer.posts.map(postFromRow) };
}

/** The text a reader sees: tags removed, entities decoded, blanks collapsed. */
export const bodyText = (html: string) => htmlToPlainText(html);

/** Empty means no text once tags are removed and no picture, frame or table. */
export function isBodyEmpty(html: string): boolean {
  if (/<(img|iframe|table)\b/i.test(html)) return false;
  return bodyText(html) === '';
}

export const totalTopics = (categories: readonly ForumCategory[]) => categories.reduce((sum, c) => sum + c.topicCount, 0);

/** Topics whose title, author pseudo or body text holds the query (any case). */
export function searchTopics(topics: readonly ForumTopic[], query: string): ForumTopic[] {
  const q = query.trim().toLocaleLowerCase('fr');
  if (!q) return [...topics];
  return topics.filter((t) => [t.title, t.pseudo, bodyText(t.body)].some((v) => v.toLocaleLowerCase('fr').includes(q)));
}

/** "2025-03-01 18:05:09" shows as "1 mars 2025, 18:05" (in the interface
 *  language); a text that is no time as it is. */
export function forumTime(text: string | null | undefined): string {
  if (!text) return '';
  return formatDateTime(text, { dateStyle: 'medium', timeStyle: 'short' }) || text;
}

// The categories every group starts with, as the server names them.
const DEFAULT_CATEGORY_NAMES: Record<string, string> = { general: 'Général', aide: 'Aide', bugs: 'Bugs', suggestions: 'Suggestions' };

/** A category's name as shown: the starting categories, still named as the
 *  server named them, read in the interface language; any other as named. */
export function categoryName(c: Pick<ForumCategory, 'slug' | 'name'>): string {
  const french = DEFAULT_CATEGORY_NAMES[c.slug];
  return french !== undefined && c.name === french ? tr(`groupForum.defaultCategory.${c.slug}`, french) : c.name;
}

/** The category a new topic goes to: the selected one, else the first, else "general". */
export const newTopicCategory = (selected: string | null, categories: readonly ForumCategory[]) => selected ?? categories[0]?.slug ?? 'general';

export interface CategoryForm { slug: string; name: string; emoji: string; color: string }

/** The category form's first problem, or null when it may be sent. */
export function categoryFormError(f: CategoryForm): string | null {
  const slug = f.slug.trim();
  if (slug.length < 2) return tr('groupForum.form.slugShort', 'Le slug doit faire au moins 2 caractères.');
  if (slug.length > 64) return tr('groupForum.form.slugLong', 'Slug trop long (max 64 caractères).');
  if (!/^[A-Za-z0-9_-]+$/.test(slug)) return tr('groupForum.form.slugChars', 'Slug : a-z, 0-9, tirets et underscores uniquement.');
  const name = f.name.trim();
  if (!name) return tr('groupForum.form.nameRequired', 'Le nom est requis.');
  if (Array.from(name).length > 128) return tr('groupForum.form.nameLong', 'Le nom ne peut excéder 128 caractères.');
  if (Array.from(f.emoji.trim()).length > 8) return tr('groupForum.form.emojiLong', "L'emoji fait au plus 8 caractères.");
  const color = f.color.trim();
  if (color && !/^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(color)) return tr('groupForum.form.colorInvalid', 'Couleur invalide (format #RGB ou #RRGGBB attendu).');
  return null;
}

/** The arguments of a new category: slug in lower case, blanks as null. */
export function categoryArgs(f: CategoryForm) {
  return { slug: f.slug.trim().toLowerCase(), name: f.name.trim(), emoji: f.emoji.trim() || null, color: f.color.trim() || null };
}

const YOUTUBE_ID = /^[\w-]{6,}$/;

/**
 * The player address of a YouTube or Twitch video address, or null for any
 * other address. Twitch players name the origins allowed to embed them.
 */
export function videoEmbedUrl(address: string, parents: readonly string[]): string | null {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null;
  const host = url.hostname.toLowerCase().replace(/^(www\.|m\.)/, '');
  const parts = url.pathname.split('/').filter(Boolean);
  const youtube = (id: string | null | undefined) => (id && YOUTUBE_ID.test(id) ? `https://www.youtube.com/embed/${id}` : null);
  if (host === 'youtube.com') {
    if (parts[0] === 'watch') return youtube(url.searchParams.get('v'));
    if (parts[0] === 'shorts' || parts[0] === 'embed') return youtube(parts[1]);
    return null;
  }
  if (host === 'youtu.be') return youtube(parts[0]);
  const parentQuery = parents.map((p) => `&parent=${encodeURIComponent(p)}`).join('');
  if (host === 'twitch.tv') {
    if (parts[0] === 'videos' && /^\d+$/.test(parts[1] ?? '')) return `https://player.twitch.tv/?video=${parts[1]}${parentQuery}`;
    if (parts[1] === 'clip' && /^[\w-]+$/.test(parts[2] ?? '')) return `https://clips.twitch.tv/embed?clip=${parts[2]}${parentQuery}`;
    return null;
  }
  if (host === 'clips.twitch.tv' && /^[\w-]+$/.test(parts[0] ?? '') && parts[0] !== 'embed') return `https://clips.twitch.tv/embed?clip=${parts[0]}${parentQuery}`;
  return null;
}

/** Whether an address is one of the players the forum embeds. */
export const isEmbedAddress = (src: string) =>
  /^https:\/\/(www\.)?youtube\.com\/embed\/[\w-]+$/.test(src) || /^https:\/\/(player\.twitch\.tv\/\?video=\d+|clips\.twitch\.tv\/embed\?clip=[\w-]+)(&parent=[\w.-]+)*$/.test(src);

/** The page's own host names: Twitch embeds are allowed only there. */
export function embedParents(): string[] {
  const host = typeof window !== 'undefined' ? window.location.hostname : '';
  return Array.from(new Set([host, 'localhost'].filter(Boolean)));
}
