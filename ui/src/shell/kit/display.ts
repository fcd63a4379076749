// Display helpers with real behaviour: flags, initials, pager maths, styled
// names and HTML sanitising profiles.
import type { ContentReport as ContentReportRecord } from '../../generated/staff.records';
import { kitConfig } from './config';
import { COUNTRY_CODES, FRENCH_NAMES, normaliseCountry } from './countries';

export function flagEmoji(code: string | null | undefined): string {
  const c = (code ?? '').trim().toUpperCase();
  if (!/^[A-Z]{2}$/.test(c)) return '🏳️';
  return String.fromCodePoint(127397 + c.charCodeAt(0), 127397 + c.charCodeAt(1));
}

export function countryCode(text: string | null | undefined): string | null {
  const t = (text ?? '').trim();
  if (/^[A-Za-z]{2}$/.test(t)) return t.toUpperCase();
  return COUNTRY_CODES.get(normaliseCountry(t)) ?? null;
}
export function countryNameFr(text: string | null | undefined): string | null {
  const code = countryCode(text);
  return code ? FRENCH_NAMES.get(code) ?? null : null;
}

export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  return (Array.from(words[0])[0] + Array.from(words[words.length - 1])[0]).toUpperCase();
}

export function rollingHue(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h % 360;
}

/** Page numbers to show: all up to 7 pages, else 1 … p-1 p p+1 … last. */
export function pagerItems(page: number, totalPages: number): (number | '…')[] {
  if (totalPages <= 7) return Array.from({ length: totalPages }, (_, i) => i + 1);
  const out: (number | '…')[] = [1];
  const from = Math.max(2, page - 1);
  const to = Math.min(totalPages - 1, page + 1);
  if (from > 2) out.push('…');
  for (let p = from; p <= to; p++) out.push(p);
  if (to < totalPages - 1) out.push('…');
  out.push(totalPages);
  return out;
}

export interface StyleRun { t: string; c?: string; b?: true; i?: true }
const COLOUR = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

export function parseUsernameStyle(text: string | null | undefined): StyleRun[] | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text);
    if (!v || v.v !== 1 || !Array.isArray(v.runs)) return null;
    const runs: StyleRun[] = [];
    for (const r of v.runs) {
      if (!r || typeof r.t !== 'string' || r.t === '') continue;
      const run: StyleRun = { t: r.t };
      if (typeof r.c === 'string' && COLOUR.test(r.c)) run.c = r.c;
      if (r.b === true) run.b = true;
      if (r.i === true) run.i = true;
      runs.push(run);
    }
    return runs.length ? runs : null;
  } catch {
    return null;
  }
}

export function htmlToPlainText(html: string): string {
  return html
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'")
    .replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ')
    .trim();
}

// ---------------------------------------------------------------- avatars

/** Splits a URL into what comes before its last path segment, the segment and the query/fragment tail. */
function splitLastSegment(url: string): [string, string, string] {
  const tailAt = url.search(/[?#]/);
  const path = tailAt < 0 ? url : url.slice(0, tailAt);
  const tail = tailAt < 0 ? '' : url.slice(tailAt);
  const slash = path.lastIndexOf('/');
  return [path.slice(0, slash + 1), path.slice(slash + 1), tail];
}

const lastSegment = (value: string) => splitLastSegment(value.trim())[1];
const isHttp = (v: string) => /^https?:/i.test(v);

/** A stored avatar value to the address to load, or null when there is none. */
export function resolveAvatarUrl(url: string | null | undefined): string | null {
  const v = (url ?? '').trim();
  if (!v) return null;
  if (v.startsWith('data:')) return v;
  const { avatarBase, legacyAvatarBase } = kitConfig();
  if (legacyAvatarBase && avatarBase && v.startsWith(`${legacyAvatarBase}/`)) return avatarBase + v.slice(legacyAvatarBase.length);
  if (isHttp(v)) return v;
  const name = lastSegment(v);
  return name && avatarBase ? `${avatarBase}/${name}` : null;
}

/** A group icon to its address; short texts are emoji icons and have none. */
export function resolveGroupIconUrl(icon: string | null | undefined): string | null {
  const v = (icon ?? '').trim();
  if (!v) return null;
  if (v.startsWith('data:') || isHttp(v)) return v;
  if (Array.from(v).length <= 4) return null;
  const name = lastSegment(v);
  const base = kitConfig().groupIconBase;
  return name && base ? `${base}/${name}` : null;
}

export const AVATAR_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif'] as const;

/** Addresses an avatar tries in turn: the source, the source with its file
 *  name's first letter in the other case, then the media host's addresses
 *  derived from the user name. */
export function avatarCandidates(src: string | null | undefined, name: string | null | undefined, derivedFallback = true): string[] {
  const out: string[] = [];
  const source = (src ?? '').trim();
  if (source) {
    out.push(source);
    // A data: address has no file name to try in the other case.
    const [head, seg, tail] = source.startsWith('data:') ? ['', '', ''] : splitLastSegment(source);
    const first = seg.charAt(0);
    if (/\p{L}/u.test(first)) {
      const flipped = first === first.toUpperCase() ? first.toLowerCase() : first.toUpperCase();
      if (flipped !== first) out.push(head + flipped + seg.slice(1) + tail);
    }
  }
  const trimmed = (name ?? '').trim();
  if (derivedFallback && trimmed && kitConfig().avatarBase) {
    // The name is one path segment: encode it so "/", "?" or "#" cannot change the address.
    const base = `${kitConfig().avatarBase}/${encodeURIComponent(trimmed)}_avatar.`;
    for (const ext of AVATAR_EXTENSIONS) out.push(base + ext);
  }
  return [...new Set(out)];
}

export function avatarGradient(name: string): string {
  const h = rollingHue(name);
  return `linear-gradient(135deg, hsl(${h} 55% 32%), hsl(${h + 40} 55% 22%))`;
}

export const AVATAR_SIZES = { xs: 20, sm: 28, md: 36, lg: 48, xl: 64 } as const;
export type AvatarSize = keyof typeof AVATAR_SIZES;
export const STATUS_DOT_COLOURS = { online: '#10b981', away: '#f59e0b', offline: '#64748b', dnd: '#f43f5e' } as const;
export type AvatarStatus = keyof typeof STATUS_DOT_COLOURS;
export const statusDotSize = (size: number) => Math.max(8, Math.round(size * 0.28));

// ----------------------------------------------------------- styled names

export interface StyledChar { ch: string; c?: string | null; b?: boolean; i?: boolean }

/** Per-character styles to the stored JSON text; neighbours with the same
 *  colour, bold and italic share one run. Empty text when nothing is styled. */
export function serializeUsernameStyle(chars: StyledChar[]): string {
  if (!chars.some((x) => (x.c && COLOUR.test(x.c)) || x.b || x.i)) return '';
  const runs: StyleRun[] = [];
  for (const x of chars) {
    if (!x.ch) continue;
    const c = x.c && COLOUR.test(x.c) ? x.c : undefined;
    const last = runs[runs.length - 1];
    if (last && last.c === c && !!last.b === !!x.b && !!last.i === !!x.i) {
      last.t += x.ch;
      continue;
    }
    const run: StyleRun = { t: x.ch };
    if (c) run.c = c;
    if (x.b) run.b = true;
    if (x.i) run.i = true;
    runs.push(run);
  }
  return JSON.stringify({ v: 1, runs });
}

export type StyledNameLayout =
  | { kind: 'plain'; text: string }
  | { kind: 'runs'; text: string; runs: StyleRun[] }
  | { kind: 'whole'; text: string; colour?: string; bold: boolean; italic: boolean };

/** How a user name is drawn: run by run when the runs spell the shown text,
 *  else the whole text in the first colour found. */
export function styledNameLayout(nickname: string | null | undefined, username: string | null | undefined, style: string | null | undefined): StyledNameLayout {
  const text = (nickname ?? '').trim() || (username ?? '');
  const runs = parseUsernameStyle(style);
  if (!runs) return { kind: 'plain', text };
  if (runs.map((r) => r.t).join('') === text) return { kind: 'runs', text, runs };
  return { kind: 'whole', text, colour: runs.find((r) => r.c)?.c, bold: runs.some((r) => r.b), italic: runs.some((r) => r.i) };
}

// -------------------------------------------------------------- dates

export const MONTHS_SHORT = ['JAN', 'FÉV', 'MAR', 'AVR', 'MAI', 'JUIN', 'JUIL', 'AOÛT', 'SEPT', 'OCT', 'NOV', 'DÉC'] as const;

export function dateBlockParts(date: Date | string | number): { day: number; month: string; monthIndex: number } | null {
  const d = date instanceof Date ? date : new Date(date);
  if (Number.isNaN(d.getTime())) return null;
  return { day: d.getDate(), month: MONTHS_SHORT[d.getMonth()], monthIndex: d.getMonth() };
}

// ------------------------------------------------------------- reports

export const REPORT_CATEGORIES = [
  { value: 'spam', label: 'Spam / publicité' },
  { value: 'hate_speech', label: 'Discours haineux' },
  { value: 'harassment', label: 'Harcèlement' },
  { value: 'illegal', label: 'Contenu illégal' },
  { value: 'nsfw', label: 'NSFW non signalé' },
  { value: 'policy_other', label: 'Autre infraction au règlement' },
] as const;
export type ReportCategory = (typeof REPORT_CATEGORIES)[number]['value'];
export const REPORT_DETAILS_MAX = 1000;

export interface ContentReport {
  id: number | string;
  contentKind: string;
  contentId: string;
  reporterUserId: number | string | null;
  targetUserId: number | string | null;
  category: ReportCategory;
  reason: string;
  status: string;
  createdAt: string | null;
  [k: string]: unknown;
}

/** A report id as a number, or as its text when it does not fit one. */
const idOf = (v: string): number | string => (Number.isSafeInteger(Number(v)) ? Number(v) : v);

/** The back end's report record with its id as a number (text when it does not fit), a category the
 *  dialog does not know as "policy_other" and a blank status as open. */
export function normaliseReport(raw: ContentReportRecord): ContentReport {
  const category = REPORT_CATEGORIES.some((c) => c.value === raw.category) ? (raw.category as ReportCategory) : 'policy_other';
  return { ...raw, id: raw.id === '' ? 0 : idOf(raw.id), category, status: raw.status || 'open' };
}

/** Details are cut while typing, by characters (not UTF-16 units). */
export const cutDetails = (text: string) => (Array.from(text).length > REPORT_DETAILS_MAX ? Array.from(text).slice(0, REPORT_DETAILS_MAX).join('') : text);
