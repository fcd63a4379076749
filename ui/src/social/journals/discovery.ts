// What the "Lire" side shows of the journal store: the public journals
// (top of the week, the others, tag shelves) and the author's archive; and
// the weekly digest built from the published journals.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { isPublic, LOCAL_AUTHOR, localId, stripTags, type JournalEntry, type JournalLayout } from './model';

const DAY = 86_400_000;
const publishedTime = (e: JournalEntry) => e.publishedAt ?? e.createdAt;

export interface Discovery { top: JournalEntry[]; others: JournalEntry[]; shelves: { tag: string; entries: JournalEntry[] }[]; empty: boolean }

export function discover(entries: JournalEntry[], layout: JournalLayout | null, now = Date.now()): Discovery {
  const pub = entries.filter((e) => isPublic(e, now) && (!layout || e.layout === layout));
  const score = (e: JournalEntry) => e.views * 3 + e.likes * 5;
  // The sort is stable: equal scores keep the store's order.
  const top = pub.filter((e) => now - publishedTime(e) <= 7 * DAY).sort((a, b) => score(b) - score(a)).slice(0, 5);
  const others = pub.filter((e) => !top.includes(e)).sort((a, b) => publishedTime(b) - publishedTime(a));
  const counts = new Map<string, number>();
  for (const e of pub) for (const t of new Set(e.tags)) counts.set(t, (counts.get(t) ?? 0) + 1);
  const tags = [...counts.entries()].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([t]) => t);
  return { top, others, shelves: tags.map((tag) => ({ tag, entries: pub.filter((e) => e.tags.includes(tag)) })), empty: pub.length === 0 };
}

export function archive(entries: JournalEntry[], now = Date.now()) {
  const mine = entries.filter((e) => e.authorPseudo === LOCAL_AUTHOR).sort((a, b) => b.updatedAt - a.updatedAt);
  const scheduled = (e: JournalEntry) => !!e.scheduledAt && e.scheduledAt > now;
  return { drafts: mine.filter((e) => e.status === 'draft' && !scheduled(e)), scheduled: mine.filter(scheduled) };
}

/** Below 1000 as is, then "k" with one decimal below 10,000, then "M". */
export function compactCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10_000) return `${(n / 1000).toFixed(1).replace(/\.0$/, '')}k`;
  if (n < 1_000_000) return `${Math.round(n / 1000)}k`;
  return `${(n / 1_000_000).toFixed(1).replace(/\.0$/, '')}M`;
}

/** Relative time as [key, count]: now, minutes, hours, days. */
export function ago(at: number, now = Date.now()): ['now' | 'minutes' | 'hours' | 'days', number] {
  const min = Math.floor((now - at) / 60_000);
  if (min < 1) return ['now', 0];
  if (min < 60) return ['minutes', min];
  if (min < 1440) return ['hours', Math.floor(min / 60)];
  return ['days', Math.floor(min / 1440)];
}

// ---- weekly digest ----------------------------------------------------------

export interface DigestItem { journalId: string; title: string; authorPseudo: string; slug: string; aiSummary: string; likes: number; views: number }
export interface Digest { id: string; weekStart: number; generatedAt: number; items: DigestItem[] }

/** Monday 00:00 local time of the week holding `now`. */
export function weekStartOf(now = Date.now()): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d.getTime();
}

/** The first chapter's text, cut whole at 140 characters, else at 137 with an ellipsis. */
export function digestSummary(e: JournalEntry): string {
  const body = stripTags(e.chapters[0]?.contentHtml ?? '').replace(/\s+/g, ' ').trim();
  const text = body || e.summary.trim() || 'Résumé indisponible (chapitre vide).';
  const chars = Array.from(text);
  return chars.length <= 140 ? text : `${chars.slice(0, 137).join('').trimEnd()}…`;
}

export function digestItems(entries: JournalEntry[], weekStart: number): DigestItem[] {
  const published = entries.filter((e) => e.status === 'published');
  const inWeek = published.filter((e) => e.publishedAt !== null && e.publishedAt >= weekStart && e.publishedAt < weekStart + 7 * DAY);
  return (inWeek.length ? inWeek : published)
    .map((e) => ({ e, w: e.likes + e.views * 0.05 }))
    .sort((a, b) => b.w - a.w)
    .slice(0, 5)
    .map(({ e }) => ({ journalId: e.id, title: e.title, authorPseudo: e.authorPseudo, slug: e.slug, aiSummary: digestSummary(e), likes: e.likes, views: e.views }));
}

interface DigestState {
  digests: Digest[];
  actions: { generateDigest(weekStart: number, entries: JournalEntry[], now?: number): Digest; removeDigest(id: string): void; reset(): void };
}

export const useDigestStore = keepPerAccount(create<DigestState>()(
  persist(
    (set) => ({
      digests: [],
      actions: {
        generateDigest: (weekStart, entries, now = Date.now()) => {
          const digest: Digest = { id: localId('dig', now), weekStart, generatedAt: now, items: digestItems(entries, weekStart) };
          set((s) => ({ digests: [digest, ...s.digests.filter((d) => d.weekStart !== weekStart)].slice(0, 20) }));
          return digest;
        },
        removeDigest: (id) => set((s) => ({ digests: s.digests.filter((d) => d.id !== id) })),
        reset: () => set({ digests: [] }),
      },
    }),
    persistedForAccount<DigestState>('qu3nzo.digest.v1', 1, (s) => ({ digests: s.digests })),
  ),
));
