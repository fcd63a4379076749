// Posts as the screens read them, and the pure rules of the feed, the card,
// the composer and the stories: merging and interleaving lists, optimistic
// reactions, gallery and statistic parsing, links, embeds and layouts.

import type { FeedPost, OriginalPost as OriginalPostRecord, PostPoll, PostPollOption, Story as StoryRecord, StoryGroup as StoryGroupRecord } from '../../generated/social.records';
import { htmlToPlainText } from '../../shell/kit/display';
import { millisOf, timeAgo } from '../../shell/i18n/time';

export type Row = Record<string, unknown>;

export type PollOption = PostPollOption;
export interface Poll { question: string; options: PollOption[]; total_votes: number; user_choice: number | null }
export interface OriginalPost { id: number; username: string; avatar_url: string | null; author_username_style: string | null; content: string; media_type: string | null; media_url: string | null; created_at: string }
export interface Post {
  id: number; user_id: number; username: string; avatar_url: string | null; content: string;
  media_type: string | null; media_url: string | null; gallery_json: string | null; article_title: string | null; article_cover_url: string | null;
  created_at: string; likes: number; liked_by_me: boolean; bookmarked_by_me: boolean; comments: number; poll: Poll | null;
  my_reaction: string | null; my_reactions: string[]; reactions_summary: Record<string, number>; original_post: OriginalPost | null;
  author_tier: string; author_username_style: string | null; city: string | null; country: string | null; scope: string | null;
}

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const isRow = (v: unknown): v is Row => !!v && typeof v === 'object' && !Array.isArray(v);
/** An empty text as no value. */
const orNull = (v: string | null) => v || null;

export function toPoll(v: PostPoll | null): Poll | null {
  if (!v) return null;
  return { question: v.question ?? '', options: v.options.map((o) => ({ id: o.id, label: o.label, votes: o.votes })), total_votes: v.total_votes, user_choice: v.user_choice };
}

/** The count of each reaction kind (the summary of a post or a comment, an
 *  object whose keys are the kinds met); anything else reads as no reaction. */
export function toSummary(v: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (isRow(v)) for (const [k, n] of Object.entries(v)) out[k] = num(n);
  return out;
}

function toOriginal(v: OriginalPostRecord | null): OriginalPost | null {
  if (!v) return null;
  return { id: v.id, username: v.username, avatar_url: orNull(v.avatar_url), author_username_style: orNull(v.author_username_style), content: v.content, media_type: orNull(v.media_type), media_url: orNull(v.media_url), created_at: v.created_at };
}

/** One post of any feed command as the cards read it: empty texts as no value. */
export function toPost(r: FeedPost): Post {
  return {
    id: r.id, user_id: r.user_id, username: r.username, avatar_url: orNull(r.avatar_url), content: r.content,
    media_type: orNull(r.media_type), media_url: orNull(r.media_url), gallery_json: orNull(r.gallery_json), article_title: orNull(r.article_title), article_cover_url: orNull(r.article_cover_url),
    created_at: r.created_at, likes: r.likes, liked_by_me: r.liked_by_me, bookmarked_by_me: r.bookmarked_by_me,
    comments: r.comments, poll: toPoll(r.poll), my_reaction: orNull(r.my_reaction), my_reactions: r.my_reactions,
    reactions_summary: toSummary(r.reactions_summary), original_post: toOriginal(r.original_post), author_tier: r.author_tier || 'normal', author_username_style: orNull(r.author_username_style),
    city: orNull(r.city), country: orNull(r.country), scope: orNull(r.scope),
  };
}
export const toPosts = (v: FeedPost[]): Post[] => v.map(toPost);

// ---------------------------------------------------------------- lists

/** Fresh posts not yet shown first, then the shown ones still answered, in
 *  their place but in their fresh version; posts no longer answered go. */
export function mergePosts(current: Post[], fresh: Post[]): Post[] {
  const shown = new Set(current.map((p) => p.id));
  const byId = new Map(fresh.map((p) => [p.id, p]));
  return [...fresh.filter((p) => !shown.has(p.id)), ...current.filter((p) => byId.has(p.id)).map((p) => byId.get(p.id) as Post)];
}

/** The followed people's posts and those of the matched cities, each once
 *  (the followed feed's copy first), newest first by the moment they were
 *  posted: the database writes that moment as "30 Dec 2026, 09:58", whose
 *  text would put the 30th of one month above the 2nd of the next. */
export function followingPosts(followed: Post[], perCity: Post[][]): Post[] {
  const seen = new Set<number>();
  const once = [...followed, ...perCity.flat()].filter((p) => !seen.has(p.id) && seen.add(p.id));
  return once.map((p) => [dateMs(p.created_at), p] as const).sort((a, b) => b[0] - a[0]).map(([, p]) => p);
}

export type Item<C> = { kind: 'post'; post: Post } | { kind: 'card'; card: C };

/** One card after every `every` posts, the cards left over at the end. */
export function interleave<C>(posts: Post[], cards: C[], every = 4): Item<C>[] {
  const out: Item<C>[] = [];
  let next = 0;
  posts.forEach((post, i) => {
    out.push({ kind: 'post', post });
    if ((i + 1) % every === 0 && next < cards.length) out.push({ kind: 'card', card: cards[next++] });
  });
  for (; next < cards.length; next++) out.push({ kind: 'card', card: cards[next] });
  return out;
}

export const FILTERS = ['posts', 'media', 'players', 'parties', 'groups'] as const;
export type Filter = (typeof FILTERS)[number];

/** Switching off the last active type turns all of them on again. */
export function toggleFilter(active: ReadonlySet<Filter>, f: Filter): Set<Filter> {
  const next = new Set(active);
  if (next.has(f)) next.delete(f);
  else next.add(f);
  return next.size === 0 ? new Set(FILTERS) : next;
}

export const LONG_POST = 280;
export const hasMedia = (p: Post) => !!p.media_url && p.media_url.trim() !== '';

export function visiblePosts(tab: string, posts: Post[], active: ReadonlySet<Filter>): Post[] {
  if (tab === 'articles') return posts.filter((p) => Array.from(p.content).length >= LONG_POST).sort((a, b) => b.likes - a.likes);
  if (tab === 'reels') return posts;
  const text = active.has('posts');
  const media = active.has('media');
  if (text && media) return posts;
  if (!text && !media) return [];
  return posts.filter((p) => (media ? hasMedia(p) : !hasMedia(p)));
}

/** Discovery cards of several cities: city by city, index by index (group i,
 *  player i, party i); what an earlier city already gave is skipped. */
export function interleaveCities<C extends { type: string; key: string }>(perCity: { groups: C[]; players: C[]; parties: C[] }[]): C[] {
  const seen = new Set<string>();
  const out: C[] = [];
  for (const c of perCity) {
    const longest = Math.max(c.groups.length, c.players.length, c.parties.length);
    for (let i = 0; i < longest; i++) {
      for (const card of [c.groups[i], c.players[i], c.parties[i]]) {
        if (!card) continue;
        const k = `${card.type}:${card.key}`;
        if (seen.has(k)) continue;
        seen.add(k);
        out.push(card);
      }
    }
  }
  return out;
}

/** The fields a reaction changes, for an optimistic update and its undo. */
export type ReactionState = Pick<Post, 'my_reaction' | 'my_reactions' | 'reactions_summary'>;
export function toggledReaction(p: ReactionState, kind: string): ReactionState {
  const kinds = p.my_reactions.length ? [...p.my_reactions] : p.my_reaction ? [p.my_reaction] : [];
  const had = kinds.includes(kind);
  const next = had ? kinds.filter((k) => k !== kind) : [...kinds, kind];
  const summary = { ...p.reactions_summary, [kind]: Math.max(0, (p.reactions_summary[kind] ?? 0) + (had ? -1 : 1)) };
  return { my_reaction: next[0] ?? null, my_reactions: next, reactions_summary: summary };
}

/** The hashtags found in the most posts (each counted once per post). */
export function trends(posts: Post[], top = 8): { tag: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const p of posts) {
    const tags = new Set(Array.from(p.content.matchAll(/#([\p{L}\p{N}_]{2,30})/gu), (m) => m[1].toLowerCase()));
    for (const t of tags) counts.set(t, (counts.get(t) ?? 0) + 1);
  }
  return [...counts].map(([tag, count]) => ({ tag, count })).sort((a, b) => b.count - a.count).slice(0, top);
}

export const compactK = (n: number) => (n > 999 ? `${(n / 1000).toFixed(1)}k` : String(n));

/** "à l'instant" under a minute, then minutes, hours and days ago in the
 *  interface language. */
export function relativeTime(then: number, now = Date.now(), justNow = 'à l\'instant'): string {
  return now - then < 60_000 ? justNow : timeAgo(then, { now, dateAfterDays: Infinity });
}

/** A date text of the back end ("2026-05-01 10:00:00", ISO or the shown "01 May 2026, 10:00") as milliseconds, 0 when unreadable. */
export function dateMs(text: string | null | undefined): number {
  const t = millisOf(text);
  return Number.isFinite(t) ? t : 0;
}

// ---------------------------------------------------------------- text

/** Tags dropped, the usual entities decoded, white space collapsed. */
export const plainText = htmlToPlainText;

export type Token = { type: 'text' | 'url' | 'mention' | 'hashtag'; text: string; target?: string };
const TOKENS = /(https?:\/\/[^\s<>"')\]]+)|@([\p{L}\p{N}_]+)|#([\p{L}\p{N}_]+)/gu;
const trimTarget = (url: string) => url.replace(/[.,;:!?)]+$/, '');

export function tokenize(text: string): Token[] {
  const out: Token[] = [];
  let last = 0;
  for (const m of text.matchAll(TOKENS)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ type: 'text', text: text.slice(last, at) });
    if (m[1]) out.push({ type: 'url', text: m[1], target: trimTarget(m[1]) });
    else if (m[2]) out.push({ type: 'mention', text: m[0], target: m[2] });
    else out.push({ type: 'hashtag', text: m[0], target: m[3] });
    last = at + m[0].length;
  }
  if (last < text.length) out.push({ type: 'text', text: text.slice(last) });
  return out;
}

export const firstUrl = (text: string): string | null => tokenize(text).find((t) => t.type === 'url')?.target ?? null;

// ---------------------------------------------------------------- statistic block

export interface LiveStat { v: 1; game: 'cs2' | 'minecraft' | 'rocket-league'; metric: string; value: string; unit?: string; label?: string; capturedAt?: number }
export const GAME_NAMES: Record<LiveStat['game'], string> = { cs2: 'CS2', minecraft: 'Minecraft', 'rocket-league': 'Rocket League' };
const OPEN = '<quenzo-stat>';
const CLOSE = '</quenzo-stat>';
const escapeStat = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const unescapeStat = (s: string) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

export const statBlock = (stat: LiveStat) => `${OPEN}${escapeStat(JSON.stringify(stat))}${CLOSE}`;

function isStat(v: unknown): v is LiveStat {
  if (!isRow(v) || v.v !== 1 || typeof v.metric !== 'string' || typeof v.value !== 'string') return false;
  if (!(typeof v.game === 'string' && v.game in GAME_NAMES)) return false;
  return (v.unit === undefined || typeof v.unit === 'string') && (v.label === undefined || typeof v.label === 'string') && (v.capturedAt === undefined || typeof v.capturedAt === 'number');
}

/** The statistic block cut out of a post's content; a malformed block stays in the text. */
export function extractStat(content: string): { text: string; stat: LiveStat | null } {
  const start = content.indexOf(OPEN);
  if (start < 0) return { text: content, stat: null };
  const end = content.indexOf(CLOSE, start + OPEN.length);
  if (end < 0) return { text: content, stat: null };
  let parsed: unknown;
  try {
    parsed = JSON.parse(unescapeStat(content.slice(start + OPEN.length, end)));
  } catch {
    return { text: content, stat: null };
  }
  if (!isStat(parsed)) return { text: content, stat: null };
  const before = content.slice(0, start).trimEnd();
  const after = content.slice(end + CLOSE.length).trimStart();
  return { text: before && after ? `${before} ${after}` : before + after, stat: parsed };
}

/** The content with a statistic appended after a line break. */
export const withStat = (content: string, stat: LiveStat | null) => (stat ? `${content}${content ? '\n' : ''}${statBlock(stat)}` : content);

// ---------------------------------------------------------------- galleries and embeds

export interface GalleryItem { kind: 'image' | 'video' | 'link'; url: string; embedSrc?: string; title?: string }

export function parseGallery(json: string | null | undefined): GalleryItem[] {
  if (!json) return [];
  let v: unknown;
  try {
    v = JSON.parse(json);
  } catch {
    return [];
  }
  if (!Array.isArray(v)) return [];
  const out: GalleryItem[] = [];
  for (const it of v) {
    if (!isRow(it) || !['image', 'video', 'link'].includes(String(it.kind)) || typeof it.url !== 'string' || !it.url) continue;
    out.push({ kind: it.kind as GalleryItem['kind'], url: it.url, ...(typeof it.embedSrc === 'string' && it.embedSrc ? { embedSrc: it.embedSrc } : {}), ...(typeof it.title === 'string' ? { title: it.title } : {}) });
  }
  return out;
}

export interface Embed { src: string; title: string }

function parseUrl(url: string): URL | null {
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch {
    return null;
  }
}
const hostOf = (u: URL) => u.hostname.toLowerCase().replace(/^www\./, '');
const ID = /^[\w-]{1,64}$/;

/** The player address of a known video service, or null; nothing is fetched. */
export function videoEmbed(url: string, parentHost: string): Embed | null {
  const u = parseUrl(url);
  if (!u) return null;
  const host = hostOf(u);
  const seg = u.pathname.split('/').filter(Boolean);
  if (['youtube.com', 'm.youtube.com', 'youtube-nocookie.com'].includes(host)) {
    const id = u.searchParams.get('v') ?? (seg[0] === 'shorts' || seg[0] === 'embed' ? seg[1] : null);
    return id && ID.test(id) ? { src: `https://www.youtube-nocookie.com/embed/${id}`, title: 'Vidéo YouTube' } : null;
  }
  if (host === 'youtu.be') return seg[0] && ID.test(seg[0]) ? { src: `https://www.youtube-nocookie.com/embed/${seg[0]}`, title: 'Vidéo YouTube' } : null;
  if (host === 'twitch.tv' || host === 'm.twitch.tv') {
    const parent = encodeURIComponent(parentHost || 'localhost');
    if (seg[0] === 'videos' && seg[1] && ID.test(seg[1])) return { src: `https://player.twitch.tv/?video=${seg[1]}&parent=${parent}`, title: 'Twitch' };
    if (seg[0] && ID.test(seg[0])) return { src: `https://player.twitch.tv/?channel=${seg[0]}&parent=${parent}`, title: 'Twitch' };
    return null;
  }
  if ((host === 'medal.tv' || host.endsWith('.medal.tv')) && seg.some((s) => s === 'clip' || s === 'clips')) return { src: u.toString(), title: 'Clip Medal' };
  return null;
}

const SERVICE_COLOURS: [string[], string][] = [
  [['youtube.com', 'youtu.be'], '#ff0000'], [['twitch.tv', 'twitch.com'], '#9146ff'], [['medal.tv'], '#ffc800'], [['vimeo.com'], '#1ab7ea'],
  [['dailymotion.com'], '#0066dc'], [['soundcloud.com'], '#ff5500'], [['spotify.com'], '#1db954'], [['twitter.com'], '#1d9bf0'], [['x.com'], '#000000'],
  [['github.com'], '#8b949e'], [['reddit.com'], '#ff4500'], [['instagram.com'], '#e1306c'], [['tiktok.com'], '#ff0050'], [['facebook.com'], '#1877f2'],
  [['linkedin.com'], '#0a66c2'], [['medium.com'], '#00ab6c'], [['discord.com', 'discord.gg'], '#5865f2'],
];
export function serviceColour(url: string): string | null {
  const u = parseUrl(url);
  if (!u) return null;
  const host = u.hostname.toLowerCase();
  for (const [domains, colour] of SERVICE_COLOURS) if (domains.some((d) => host === d || host.endsWith(`.${d}`))) return colour;
  return null;
}
export const hostLabel = (url: string) => {
  const u = parseUrl(url);
  return u ? hostOf(u) : url;
};
export const isWebUrl = (url: string) => parseUrl(url.trim()) !== null;

// ---------------------------------------------------------------- image composition

export interface Cell { x: number; y: number; w: number; h: number }

/** Where the main image and the extra ones go on the square canvas. */
export function composeCells(count: number, size = 1280, gap = 8): Cell[] {
  const half = (size - gap) / 2;
  if (count <= 1) return [{ x: 0, y: 0, w: size, h: size }];
  if (count === 2) return [{ x: 0, y: 0, w: half, h: size }, { x: half + gap, y: 0, w: half, h: size }];
  if (count === 3) return [{ x: 0, y: 0, w: half, h: size }, { x: half + gap, y: 0, w: half, h: half }, { x: half + gap, y: half + gap, w: half, h: half }];
  return [{ x: 0, y: 0, w: half, h: half }, { x: half + gap, y: 0, w: half, h: half }, { x: 0, y: half + gap, w: half, h: half }, { x: half + gap, y: half + gap, w: half, h: half }];
}

/** The source rectangle that covers a cell: scaled to fill, centred, clipped. */
export function coverSource(imgW: number, imgH: number, cell: Cell): Cell {
  const scale = Math.max(cell.w / imgW, cell.h / imgH);
  const w = cell.w / scale;
  const h = cell.h / scale;
  return { x: (imgW - w) / 2, y: (imgH - h) / 2, w, h };
}

// ---------------------------------------------------------------- stories

export type Story = Pick<StoryRecord, 'id' | 'media_url' | 'content' | 'created_at'> & { media_type: 'image' | 'video' };
export type StoryGroup = Omit<StoryGroupRecord, 'stories'> & { stories: Story[] };

/** One author's stories as the viewer plays them: a media type other than video is a picture. */
export function toStoryGroup(r: StoryGroupRecord | null): StoryGroup | null {
  if (!r) return null;
  const stories = r.stories.map((s) => ({ id: s.id, media_type: s.media_type === 'video' ? 'video' as const : 'image' as const, media_url: s.media_url, content: s.content, created_at: s.created_at }));
  return { user_id: r.user_id, username: r.username, avatar_url: r.avatar_url, tier: r.tier || 'normal', has_unviewed: r.has_unviewed, stories };
}
export const toStoryGroups = (v: StoryGroupRecord[]): StoryGroup[] => v.map(toStoryGroup).filter((g): g is StoryGroup => !!g && g.stories.length > 0);

/** How long one story shows: an image 5 s, a video its length up to 15 s (8 s until known). */
export const storyDuration = (type: 'image' | 'video', videoSeconds?: number) =>
  type === 'image' ? 5000 : videoSeconds && Number.isFinite(videoSeconds) && videoSeconds > 0 ? Math.min(15000, videoSeconds * 1000) : 8000;

/** The next (or previous) position in the groups, or null past either end. */
export function stepStory(groups: StoryGroup[], g: number, s: number, dir: 1 | -1): { g: number; s: number } | null {
  if (dir === 1) {
    if (s + 1 < (groups[g]?.stories.length ?? 0)) return { g, s: s + 1 };
    return g + 1 < groups.length ? { g: g + 1, s: 0 } : null;
  }
  if (s > 0) return { g, s: s - 1 };
  return g > 0 ? { g: g - 1, s: groups[g - 1].stories.length - 1 } : null;
}
