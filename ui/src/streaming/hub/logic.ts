// The media hub's rules apart from its screens: the "Découvrir" feed built
// from videos, journals, articles, live streams and highlights; the live
// list's search and game icons; the TV channels' texts and programme limits;
// the multi-channel viewer's channel names.
import type { OfficialGame } from '../../generated/groups.records';
import type { Article, Journal } from '../../generated/social.records';
import type { Highlight, PublishedVideo, TvChannel as TvChannelRecord } from '../../generated/streaming.records';

export type Row = Record<string, unknown>;
export type FeedType = 'video' | 'journal' | 'article' | 'live' | 'highlight';

export interface FeedItem {
  type: FeedType;
  id: string;
  title: string;
  author: string;
  authorAvatar: string | null;
  thumbnail: string | null;
  excerpt: string;
  tags: string[];
  sortAt: string;
  meta: string;
  live: LiveStream | null;
}

/** A live stream as the media server lists it. */
export interface LiveStream {
  customStreamId: string;
  streamerName: string;
  title: string;
  game: string;
  quality: string;
  startTime: string;
  streamerUserId: string | number | null;
  viewerCount: number;
  thumbnail: string | null;
}

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const orNull = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v : null);
const count = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
/** A picture's address as shown: a blank one (a profile row may hold an empty address) as none. */
const picture = (v: string | null): string | null => (v !== null && v.trim() ? v : null);

/** "{n} {word}", with a final "s" above one. */
export const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? 's' : ''}`;

/** Tags given as a list or as the JSON text of one; anything else is none. */
export function parseTags(v: unknown): string[] {
  let list: unknown = v;
  if (typeof v === 'string') {
    try {
      list = JSON.parse(v);
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? list.filter((t) => typeof t === 'string' || typeof t === 'number').map(String) : [];
}

export function liveFromRow(r: Row): LiveStream | null {
  const id = text(r.customStreamId).trim();
  if (!id) return null;
  const uid = r.streamerUserId;
  return {
    customStreamId: id,
    streamerName: text(r.streamerName),
    title: text(r.title),
    game: text(r.game),
    quality: text(r.quality),
    startTime: text(r.startTime),
    streamerUserId: typeof uid === 'number' || typeof uid === 'string' ? uid : null,
    viewerCount: count(r.viewerCount),
    thumbnail: orNull(r.thumbnail),
  };
}

const item = (type: FeedType, sourceId: number | string, fields: Partial<FeedItem>): FeedItem => ({
  type,
  id: `${type}-${sourceId}`,
  title: '',
  author: '',
  authorAvatar: null,
  thumbnail: null,
  excerpt: '',
  tags: [],
  sortAt: '',
  meta: '',
  live: null,
  ...fields,
});

// The records' feed items; an absent description or excerpt reads as no text.
export const feedFromVideo = (r: PublishedVideo) =>
  item('video', r.id, {
    title: r.title,
    author: r.channel_name,
    authorAvatar: picture(r.channel_avatar_url),
    thumbnail: picture(r.thumbnail_url),
    excerpt: r.description ?? '',
    tags: parseTags(r.tags),
    sortAt: r.published_at,
    meta: `${r.views} vue${r.views > 1 ? 's' : ''}`,
  });

export const feedFromJournal = (r: Journal) =>
  item('journal', r.id, {
    title: r.title,
    author: r.author_username,
    authorAvatar: picture(r.author_avatar_url),
    thumbnail: picture(r.cover_url),
    excerpt: r.description ?? '',
    tags: parseTags(r.tags),
    sortAt: r.updated_at,
  });

export const feedFromArticle = (r: Article) =>
  item('article', r.id, {
    title: r.title,
    author: r.author_username,
    authorAvatar: picture(r.author_avatar_url),
    thumbnail: picture(r.cover_url),
    excerpt: r.excerpt ?? '',
    tags: parseTags(r.tags),
    sortAt: r.published_at ?? r.updated_at,
    meta: r.views > 0 ? plural(r.views, 'lecture') : '',
  });

export const feedFromLive = (s: LiveStream): FeedItem => ({
  ...item('live', s.customStreamId, {}),
  id: s.customStreamId,
  title: s.title || s.streamerName,
  author: s.streamerName,
  thumbnail: s.thumbnail,
  excerpt: s.game,
  tags: s.game ? [s.game] : [],
  sortAt: s.startTime,
  meta: plural(s.viewerCount, 'spectateur'),
  live: s,
});

export const feedFromHighlight = (r: Highlight) =>
  item('highlight', r.id, {
    title: `${r.kind.toUpperCase()} — ${r.player_username}`,
    author: r.player_username,
    authorAvatar: picture(r.player_avatar_url),
    thumbnail: picture(r.thumbnail_url),
    excerpt: r.game ?? '',
    tags: r.game ? [r.game] : [],
    sortAt: r.created_at,
    meta: `score ${r.score}`,
  });

/** Newest first, by the text of `sortAt`. */
export const sortFeed = (items: FeedItem[]) => [...items].sort((a, b) => (a.sortAt < b.sortAt ? 1 : a.sortAt > b.sortAt ? -1 : 0));

export function buildFeed(src: { videos: PublishedVideo[]; journals: Journal[]; articles: Article[]; lives: LiveStream[]; highlights: Highlight[] }): FeedItem[] {
  return sortFeed([
    ...src.videos.map(feedFromVideo),
    ...src.journals.map(feedFromJournal),
    ...src.articles.map(feedFromArticle),
    ...src.lives.map(feedFromLive),
    ...src.highlights.map(feedFromHighlight),
  ]);
}

export const FEED_FILTERS = [
  { id: 'all', label: 'Tout', type: null },
  { id: 'video', label: 'Vidéos', type: 'video' },
  { id: 'journal', label: 'Journaux', type: 'journal' },
  { id: 'article', label: 'Articles', type: 'article' },
  { id: 'live', label: 'Lives', type: 'live' },
  { id: 'highlight', label: 'Highlights', type: 'highlight' },
] as const;
export type FeedFilter = (typeof FEED_FILTERS)[number]['id'];

/** The items of one kind (or all) whose tags, title or author hold the search text. */
export function filterFeed(items: FeedItem[], filter: FeedFilter, search: string): FeedItem[] {
  const q = search.trim().toLowerCase();
  return items.filter((i) => {
    if (filter !== 'all' && i.type !== filter) return false;
    if (!q) return true;
    return i.title.toLowerCase().includes(q) || i.author.toLowerCase().includes(q) || i.tags.some((t) => t.toLowerCase().includes(q));
  });
}

/** Live streams whose streamer name, title or game hold the search text. */
export function filterLives(lives: LiveStream[], search: string): LiveStream[] {
  const q = search.trim().toLowerCase();
  if (!q) return lives;
  return lives.filter((s) => [s.streamerName, s.title, s.game].some((f) => f.toLowerCase().includes(q)));
}

/** A game name as the official game groups' slug: lower-cased, spaces as
 *  "-", colons and apostrophes removed. */
export const gameSlug = (name: string) => name.trim().toLowerCase().replace(/\s+/g, '-').replace(/[:'’]/g, '');

/** The icon of a live stream's game among the official game groups (by
 *  group id "game-" + slug, display name or slug); else the product's mark. */
export function gameIcon(game: string, officialGames: readonly OfficialGame[]): string {
  const slug = gameSlug(game);
  if (slug) {
    const name = game.trim().toLowerCase();
    const hit = officialGames.find((g) => g.display_name.trim().toLowerCase() === name || g.slug === slug);
    const icon = hit ? picture(hit.icon_url) : null;
    if (icon) return icon;
  }
  return '/qu3nzo.png';
}

/** The ids of the streamers a user follows, from the follow graph. */
export function followedIds(graph: Row | null | undefined): Set<string> {
  const following = graph && Array.isArray(graph.following) ? graph.following : [];
  return new Set(
    following
      .map((f: unknown) => (f && typeof f === 'object' ? (f as Row).user_id ?? (f as Row).id ?? (f as Row).target_user_id : f))
      .filter((v: unknown) => v !== null && v !== undefined && v !== '')
      .map(String),
  );
}

// ---- TV channels ----

export interface TvChannel {
  id: string;
  title: string;
  ownerId: string;
  ownerUsername: string;
  coverUrl: string | null;
  itemCount: number;
  clipCount: number;
  totalDurationSec: number;
}

export const tvChannelFromRow = (r: TvChannelRecord): TvChannel => ({
  id: String(r.id),
  title: r.title,
  ownerId: String(r.owner_id),
  ownerUsername: r.owner_username,
  coverUrl: picture(r.cover_url),
  itemCount: r.item_count,
  clipCount: r.clip_count,
  totalDurationSec: r.total_duration_sec,
});

/** With hours "1h05"; else with minutes "12min"; else "40s". */
export function formatDuration(totalSec: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(totalSec) ? totalSec : 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0) return `${h}h${String(m).padStart(2, '0')}`;
  if (m > 0) return `${m}min`;
  return `${s}s`;
}

/** Where a TV item starts playing: the loop's offset plus the seconds the
 *  page took since the answer, kept half a second short of the file's end
 *  (a file shorter than its programmed duration would otherwise end at once). */
export function startOffset(offsetSec: number, elapsedSec: number, fileDurationSec: number): number {
  const at = Math.max(0, (Number.isFinite(offsetSec) ? offsetSec : 0) + (Number.isFinite(elapsedSec) && elapsedSec > 0 ? elapsedSec : 0));
  return Number.isFinite(fileDurationSec) && fileDurationSec > 0 ? Math.min(at, Math.max(0, fileDurationSec - 0.5)) : at;
}

/** Milliseconds left in an item's slot of the loop from the answer's offset,
 *  or null when the item's length is unknown (the file's end then ends it). */
export function slotRemainingMs(durationSec: unknown, offsetSec: number): number | null {
  const d = Number(durationSec);
  if (durationSec === null || durationSec === undefined || !Number.isFinite(d) || d <= 0) return null;
  return Math.max(0, (d - (Number.isFinite(offsetSec) ? offsetSec : 0)) * 1000);
}

export const channelCountText = (n: number) => `${plural(n, 'chaîne')} en boucle 24/7`;
export const clipCountText = (n: number) => `${n} temps fort${n > 1 ? 's' : ''}`;
export const itemCountText = (n: number) => `${n} élément${n > 1 ? 's' : ''}`;
export const addedClipsText = (n: number) => `${n} clip${n > 1 ? 's' : ''} ajouté${n > 1 ? 's' : ''}`;

/** Items a channel's programme may hold for a tier. */
export function programmeLimit(tier: string | null | undefined): number {
  if (tier === 'owner' || tier === 'official') return 50;
  if (tier === 'contributor') return 25;
  return 10;
}

export interface Source {
  kind: 'video' | 'clip';
  id: string;
  title: string;
  durationSec: number;
  videoUrl: string | null;
  approval: string | null;
}

// A source without a known length counts as 0 s, one with a blank address as without video.
export const sourceFromVideo = (r: PublishedVideo): Source => ({
  kind: 'video',
  id: String(r.id),
  title: r.title,
  durationSec: r.duration_sec ?? 0,
  videoUrl: picture(r.video_url),
  approval: null,
});

export const sourceFromClip = (r: Highlight): Source => ({
  kind: 'clip',
  id: String(r.id),
  title: r.game ? `${r.kind} · ${r.game}` : r.kind,
  durationSec: r.duration_sec ?? 0,
  videoUrl: picture(r.video_url),
  approval: r.approval_status,
});

/** Why a source cannot join the programme, or null when it can. */
export function sourceBlock(src: Source, programme: { source_kind?: unknown; source_id?: unknown }[], limit: number): 'limit' | 'present' | 'no-video' | 'not-approved' | null {
  if (programme.length >= limit) return 'limit';
  if (programme.some((p) => text(p.source_kind) === src.kind && text(p.source_id) === src.id)) return 'present';
  if (!src.videoUrl || !(src.durationSec > 0)) return 'no-video';
  if (src.kind === 'clip' && src.approval !== 'approved') return 'not-approved';
  return null;
}

// ---- multi-channel viewer ----

/** A channel as typed: trimmed, lower-cased, without a leading "#", only a-z, 0-9 and "_". */
export const normaliseChannel = (raw: string) =>
  raw
    .trim()
    .toLowerCase()
    .replace(/^#/, '')
    .replace(/[^a-z0-9_]/g, '');

/** The placeholder page a tile shows for a channel. */
export const tileAddress = (channel: string) => `about:blank#qu3nzo-stream:${encodeURIComponent(channel)}`;

/** Columns of the grid layout: one for a single stream or a narrow window, else two. */
export const gridColumns = (count: number, narrow: boolean) => (count <= 1 || narrow ? 1 : 2);
