// Journal entries as the client keeps them: the record, its defaults, the
// slug and reading-time rules, and the reading of a journal stored by the
// back end with its chapters.
import type { Journal as JournalRecord, JournalChapter as JournalChapterRecord } from '../../generated/social.records';

export type JournalLayout = 'magazine' | 'longform' | 'journal' | 'minimal';
export type JournalVisibility = 'public' | 'unlisted' | 'followers';
export type JournalStatus = 'draft' | 'published';
export type Destination = 'homepage' | 'video-hub-creator-tab' | 'newsletter' | 'rss';

export interface Attachment { id: string; kind: 'image' | 'video'; url: string; refId?: string; caption: string }
export interface Chapter { id: string; title: string; contentHtml: string; attachments: Attachment[]; readingMinutes: number }
export interface CoverDesign { bgGradient: string; titleFont: string; accentColor: string }
export interface JournalEntry {
  id: string;
  authorPseudo: string;
  title: string;
  slug: string;
  summary: string;
  coverUrl: string;
  tags: string[];
  chapters: Chapter[];
  status: JournalStatus;
  createdAt: number;
  updatedAt: number;
  publishedAt: number | null;
  views: number;
  likes: number;
  layout: JournalLayout;
  coverDesign: CoverDesign;
  visibility: JournalVisibility;
  scheduledAt: number | null;
  destinations: Destination[];
  groupId: string | null;
  city?: string;
  country?: string;
}

export const STORED_PREFIX = 'bdd-j-';
export const LOCAL_AUTHOR = 'toi';
export const MAX_TAGS = 10;

export const LAYOUTS: { id: JournalLayout; label: string; width: number; ratio: string }[] = [
  { id: 'magazine', label: 'Magazine', width: 760, ratio: '16 / 7' },
  { id: 'longform', label: 'Long form', width: 680, ratio: '3 / 1' },
  { id: 'journal', label: 'Journal', width: 620, ratio: '4 / 1' },
  { id: 'minimal', label: 'Minimal', width: 880, ratio: '5 / 1' },
];
export const GRADIENTS: Record<string, { css: string; text: string }> = {
  aurora: { css: 'linear-gradient(135deg, #0ea5e9, #8b5cf6 55%, #22d3ee)', text: '#ffffff' },
  sunset: { css: 'linear-gradient(135deg, #f97316, #ec4899 60%, #7c3aed)', text: '#ffffff' },
  cyber: { css: 'linear-gradient(135deg, #0f172a, #22d3ee 60%, #f0abfc)', text: '#f8fafc' },
  ink: { css: 'linear-gradient(135deg, #020617, #1e293b)', text: '#e2e8f0' },
  paper: { css: 'linear-gradient(135deg, #fef9c3, #fde68a)', text: '#1c1917' },
  forest: { css: 'linear-gradient(135deg, #064e3b, #16a34a 60%, #a3e635)', text: '#f0fdf4' },
};
export const TITLE_FONTS: Record<string, string> = {
  fraunces: "'Fraunces Variable', Georgia, serif",
  geist: "'Geist Sans', system-ui, sans-serif",
  'geist-mono': "'Geist Mono Variable', ui-monospace, monospace",
};
export const DESTINATIONS: { id: Destination; label: string }[] = [
  { id: 'homepage', label: "Page d'accueil" },
  { id: 'video-hub-creator-tab', label: 'Onglet créateur' },
  { id: 'newsletter', label: 'Newsletter' },
  { id: 'rss', label: 'Flux RSS' },
];
export const DEFAULT_DESIGN: CoverDesign = { bgGradient: 'aurora', titleFont: 'fraunces', accentColor: '#22d3ee' };

export const layoutOf = (id: string) => LAYOUTS.find((l) => l.id === id) ?? LAYOUTS[0];
export const gradientOf = (id: string) => GRADIENTS[id] ?? GRADIENTS.aurora;

/** The title folded to ASCII lower case, other runs as "-", at most 80 characters. */
export function slugify(title: string): string {
  const folded = title.normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  const slug = folded.replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 80).replace(/-+$/, '');
  return slug || 'untitled';
}

export const stripTags = (html: string) => html.replace(/<[^>]*>/g, ' ');
export const wordCount = (html: string) => stripTags(html).split(/\s+/).filter(Boolean).length;
export const readingMinutes = (html: string) => Math.max(1, Math.round(wordCount(html) / 220));

/** A new tag: trimmed, lower case, every other character than a-z, 0-9 and "-" as "-". */
export const normalizeTag = (raw: string) => raw.trim().toLowerCase().replace(/[^a-z0-9-]/g, '-');

/** Local ids: a prefix, the time in base 36 and four random base-36 characters. */
export function localId(prefix: string, now = Date.now()): string {
  const rand = Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `${prefix}-${now.toString(36)}-${rand}`;
}

export const chapter = (id: string, title: string, contentHtml = ''): Chapter => ({ id, title, contentHtml, attachments: [], readingMinutes: readingMinutes(contentHtml) });

/** Fills what older stored entries lack with the defaults. */
export function withDefaults(e: Partial<JournalEntry> & { id: string }, now = Date.now()): JournalEntry {
  const createdAt = Number(e.createdAt) || now;
  return {
    authorPseudo: '',
    title: '',
    slug: slugify(e.title ?? ''),
    summary: '',
    coverUrl: '',
    tags: [],
    chapters: [],
    status: 'draft',
    publishedAt: null,
    views: 0,
    likes: 0,
    groupId: null,
    ...e,
    createdAt,
    updatedAt: Number(e.updatedAt) || Number(e.publishedAt) || createdAt,
    layout: e.layout && LAYOUTS.some((l) => l.id === e.layout) ? e.layout : 'magazine',
    coverDesign: { ...DEFAULT_DESIGN, ...(e.coverDesign ?? {}) },
    visibility: e.visibility ?? 'public',
    scheduledAt: e.scheduledAt ?? null,
    destinations: Array.isArray(e.destinations) ? e.destinations : ['homepage'],
  };
}

const ms = (v: string) => {
  const t = Date.parse(v);
  return Number.isFinite(t) ? t : 0;
};

/** Tags stored as the JSON text of a list of texts; anything else gives none. */
export function parseTags(raw: unknown): string[] {
  if (typeof raw !== 'string' || !raw.trim()) return [];
  try {
    const v: unknown = JSON.parse(raw);
    return Array.isArray(v) ? v.filter((t): t is string => typeof t === 'string') : [];
  } catch {
    return [];
  }
}

/** A journal stored by the back end and its chapters, as an entry. */
export function mapStoredJournal(j: JournalRecord, chapters: JournalChapterRecord[], now = Date.now()): JournalEntry {
  const id = String(j.id);
  const mapped = [...chapters]
    .sort((a, b) => a.position - b.position)
    .map((c) => chapter(`${STORED_PREFIX}${id}-ch${c.position}`, (c.title ?? '').trim() || `Chapitre ${c.position + 1}`, c.content_md ?? ''));
  const createdAt = ms(j.created_at) || now;
  const updatedAt = ms(j.updated_at) || createdAt;
  const published = j.status === 'published';
  return withDefaults({
    id: `${STORED_PREFIX}${id}`,
    authorPseudo: j.author_username,
    title: j.title,
    slug: slugify(j.title),
    summary: j.description ?? '',
    coverUrl: j.cover_url ?? '',
    tags: parseTags(j.tags),
    chapters: mapped.length ? mapped : [chapter(`${STORED_PREFIX}${id}-ch0`, 'Chapitre 1')],
    status: published ? 'published' : 'draft',
    createdAt,
    updatedAt,
    publishedAt: published ? updatedAt : null,
    groupId: j.group_id || null,
  }, now);
}

/** The server id of a stored entry, or null for a local draft. */
export function storedId(entryId: string): number | null {
  if (!entryId.startsWith(STORED_PREFIX)) return null;
  const n = Number(entryId.slice(STORED_PREFIX.length));
  return Number.isInteger(n) && n > 0 ? n : null;
}

/** Published, public and not waiting for a later date. */
export const isPublic = (e: JournalEntry, now = Date.now()) => e.status === 'published' && e.visibility === 'public' && !(e.scheduledAt && e.scheduledAt > now);

export const journalShareLink = (slug: string) => `qu3nzo://journal/${slug}`;
