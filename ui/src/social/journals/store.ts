// The journal store: the entries the user writes (local drafts) and the
// published journals read from the server, the entry and chapter being
// edited, and publishing an entry with its chapters in order.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { contentReads, journals as api, type JournalRecord } from '../api';
import {
  chapter, LOCAL_AUTHOR, localId, mapStoredJournal, MAX_TAGS, readingMinutes, slugify, STORED_PREFIX, storedId, withDefaults,
  type Attachment, type Destination, type JournalEntry,
} from './model';

export type EntryMeta = Partial<Pick<JournalEntry, 'title' | 'slug' | 'summary' | 'coverUrl' | 'tags' | 'layout' | 'coverDesign' | 'visibility' | 'views' | 'likes'>>;

export interface JournalState {
  entries: JournalEntry[];
  currentEntryId: string | null;
  currentChapterId: string | null;
  seeded: boolean;
  actions: {
    createEntry(title: string, groupId?: string | null): JournalEntry;
    selectEntry(id: string | null): void;
    selectChapter(id: string | null): void;
    updateEntryMeta(id: string, meta: EntryMeta): void;
    schedulePublication(id: string, at: number | null): void;
    toggleDestination(id: string, d: Destination): void;
    deleteEntry(id: string, token?: string | null): Promise<void>;
    publishEntry(id: string, token?: string | null): Promise<void>;
    unpublishEntry(id: string, token?: string | null): Promise<void>;
    addChapter(entryId: string, title?: string): void;
    /** False when the chapter is the entry's last one (an entry keeps one). */
    removeChapter(entryId: string, chapterId: string): boolean;
    reorderChapter(entryId: string, chapterId: string, dir: -1 | 1): void;
    updateChapter(entryId: string, chapterId: string, patch: { title?: string; contentHtml?: string }): void;
    addAttachment(entryId: string, chapterId: string, a: Omit<Attachment, 'id'>): void;
    removeAttachment(entryId: string, chapterId: string, attachmentId: string): void;
    /** Counts a reading or a like on the local copy. */
    bump(entryId: string, field: 'views' | 'likes'): void;
    hydrateFromBDD(): Promise<void>;
    hydrateGroupFromBDD(groupId: string): Promise<void>;
    reset(): void;
  };
}

// Entries an early build seeded as examples; loading older data drops them.
const DEMO_SLUGS = ['bienvenue-dans-ton-journal', 'exemple-de-journal'];

/** Reads the published journals and their chapters as entries; chapters that
 *  could not be read fail the read (a journal is never shown without them). */
async function readStored(rows: JournalRecord[]): Promise<JournalEntry[]> {
  return Promise.all(rows.map(async (j) => mapStoredJournal(j, await contentReads.journalChapters(j.id))));
}

const defaults = { entries: [] as JournalEntry[], currentEntryId: null as string | null, currentChapterId: null as string | null, seeded: false };

export const useJournalStore = keepPerAccount(create<JournalState>()(
  persist(
    (set, get) => {
      const mapEntry = (id: string, fn: (e: JournalEntry) => JournalEntry) => set((s) => ({ entries: s.entries.map((e) => (e.id === id ? fn(e) : e)) }));
      const touch = (e: JournalEntry, patch: Partial<JournalEntry>): JournalEntry => ({ ...e, ...patch, updatedAt: Date.now() });
      const archive = async (id: string, token?: string | null) => {
        const sid = storedId(id);
        if (sid !== null && token) await api.archive(sid);
      };
      return {
        ...defaults,
        actions: {
          createEntry: (raw, groupId = null) => {
            const now = Date.now();
            const title = raw.trim() || 'Nouveau journal';
            const first = chapter(localId('ch', now), 'Chapitre 1');
            const entry = withDefaults({ id: localId('je', now), authorPseudo: LOCAL_AUTHOR, title, slug: slugify(title), chapters: [first], status: 'draft', createdAt: now, updatedAt: now, groupId }, now);
            set((s) => ({ entries: [entry, ...s.entries], currentEntryId: entry.id, currentChapterId: first.id }));
            return entry;
          },
          selectEntry: (id) => {
            const e = get().entries.find((x) => x.id === id);
            set({ currentEntryId: e ? e.id : null, currentChapterId: e?.chapters[0]?.id ?? null });
          },
          selectChapter: (currentChapterId) => set({ currentChapterId }),
          updateEntryMeta: (id, meta) =>
            mapEntry(id, (e) => {
              const next = touch(e, meta);
              if (meta.slug !== undefined) next.slug = slugify(meta.slug);
              else if (meta.title !== undefined) next.slug = slugify(meta.title);
              if (meta.tags) next.tags = meta.tags.slice(0, MAX_TAGS);
              return next;
            }),
          schedulePublication: (id, at) => mapEntry(id, (e) => touch(e, { scheduledAt: at })),
          toggleDestination: (id, d) => mapEntry(id, (e) => touch(e, { destinations: e.destinations.includes(d) ? e.destinations.filter((x) => x !== d) : [...e.destinations, d] })),
          deleteEntry: async (id, token) => {
            await archive(id, token);
            set((s) => {
              const entries = s.entries.filter((e) => e.id !== id);
              return s.currentEntryId === id ? { entries, currentEntryId: null, currentChapterId: null } : { entries };
            });
          },
          publishEntry: async (id, token) => {
            let entry = get().entries.find((e) => e.id === id);
            if (!entry) return;
            if (token) {
              const meta = { title: entry.title, description: entry.summary || null, cover_url: entry.coverUrl, tags: JSON.stringify(entry.tags) };
              let sid = storedId(entry.id);
              if (sid === null) {
                sid = Number(await api.create({ ...meta, group_id: entry.groupId }));
                const newId = `${STORED_PREFIX}${sid}`;
                const oldId = entry.id;
                set((s) => ({ entries: s.entries.map((e) => (e.id === oldId ? { ...e, id: newId } : e)), currentEntryId: s.currentEntryId === oldId ? newId : s.currentEntryId }));
                entry = { ...entry, id: newId };
              } else {
                await api.update(sid, meta);
              }
              // Chapters past the new last one are deleted: a failed read must
              // stop the publication rather than leave them.
              const stored = await contentReads.journalChapters(sid);
              for (const [position, c] of entry.chapters.entries()) {
                const videos = c.attachments.filter((a) => a.kind === 'video').map((a) => a.refId ?? a.id);
                await api.chapterUpsert({ journal_id: sid, position, title: c.title, content_md: c.contentHtml, video_ids: videos.length ? JSON.stringify(videos) : null });
              }
              for (const old of stored) {
                if (old.position >= entry.chapters.length) await api.chapterDelete(old.id);
              }
              await api.publish(sid);
            }
            const now = Date.now();
            mapEntry(entry.id, (e) => ({ ...e, status: 'published', publishedAt: now, updatedAt: now }));
          },
          unpublishEntry: async (id, token) => {
            await archive(id, token);
            mapEntry(id, (e) => touch(e, { status: 'draft', publishedAt: null }));
          },
          addChapter: (entryId, title = '') => {
            const e = get().entries.find((x) => x.id === entryId);
            if (!e) return;
            const base = title.trim() || 'Chapitre';
            const c = chapter(localId('ch'), base === 'Chapitre' ? `Chapitre ${e.chapters.length + 1}` : base);
            mapEntry(entryId, (x) => touch(x, { chapters: [...x.chapters, c] }));
            set({ currentChapterId: c.id });
          },
          removeChapter: (entryId, chapterId) => {
            const e = get().entries.find((x) => x.id === entryId);
            if (!e || e.chapters.length <= 1) return false;
            const at = e.chapters.findIndex((c) => c.id === chapterId);
            if (at < 0) return false;
            const chapters = e.chapters.filter((c) => c.id !== chapterId);
            mapEntry(entryId, (x) => touch(x, { chapters }));
            if (get().currentChapterId === chapterId) set({ currentChapterId: chapters[Math.min(at, chapters.length - 1)].id });
            return true;
          },
          reorderChapter: (entryId, chapterId, dir) =>
            mapEntry(entryId, (e) => {
              const i = e.chapters.findIndex((c) => c.id === chapterId);
              const j = i + dir;
              if (i < 0 || j < 0 || j >= e.chapters.length) return e;
              const chapters = [...e.chapters];
              [chapters[i], chapters[j]] = [chapters[j], chapters[i]];
              return touch(e, { chapters });
            }),
          updateChapter: (entryId, chapterId, patch) =>
            mapEntry(entryId, (e) => touch(e, {
              chapters: e.chapters.map((c) => (c.id !== chapterId ? c : {
                ...c,
                ...(patch.title !== undefined ? { title: patch.title } : {}),
                ...(patch.contentHtml !== undefined ? { contentHtml: patch.contentHtml, readingMinutes: readingMinutes(patch.contentHtml) } : {}),
              })),
            })),
          addAttachment: (entryId, chapterId, a) =>
            mapEntry(entryId, (e) => touch(e, { chapters: e.chapters.map((c) => (c.id === chapterId ? { ...c, attachments: [...c.attachments, { ...a, id: localId('att') }] } : c)) })),
          removeAttachment: (entryId, chapterId, attachmentId) =>
            mapEntry(entryId, (e) => touch(e, { chapters: e.chapters.map((c) => (c.id === chapterId ? { ...c, attachments: c.attachments.filter((x) => x.id !== attachmentId) } : c)) })),
          bump: (entryId, field) => set((s) => ({ entries: s.entries.map((e) => (e.id === entryId ? { ...e, [field]: e[field] + 1 } : e)) })),
          hydrateFromBDD: async () => {
            // A read that fails leaves the journals shown: none is known gone.
            const stored = await readStored(await contentReads.journalsPublished());
            set((s) => {
              // Local counters of a journal already read survive the refresh.
              const kept = new Map(s.entries.map((e) => [e.id, e]));
              const fresh = stored.map((e) => ({ ...e, views: kept.get(e.id)?.views ?? 0, likes: kept.get(e.id)?.likes ?? 0 }));
              return { entries: [...fresh, ...s.entries.filter((e) => !e.id.startsWith(STORED_PREFIX))] };
            });
          },
          hydrateGroupFromBDD: async (groupId) => {
            const stored = await readStored(await contentReads.journalsByGroup(groupId));
            if (!stored.length) return;
            const ids = new Set(stored.map((e) => e.id));
            set((s) => ({ entries: [...stored, ...s.entries.filter((e) => !ids.has(e.id))] }));
          },
          reset: () => set(defaults),
        },
      };
    },
    persistedForAccount<JournalState, Omit<JournalState, 'actions'>>('qu3nzo.journal.v1', 1, (s) => ({ entries: s.entries, currentEntryId: s.currentEntryId, currentChapterId: s.currentChapterId, seeded: s.seeded }), {
      migrate: (old) => {
        const o = (old ?? {}) as Partial<JournalState>;
        return { ...defaults, ...o, entries: (o.entries ?? []).filter((e) => !DEMO_SLUGS.includes(e.slug)) } as JournalState;
      },
      merge: (stored, current) => {
        const o = (stored ?? {}) as Partial<JournalState>;
        const entries = Array.isArray(o.entries) ? o.entries.filter((e) => e && typeof e.id === 'string').map((e) => withDefaults(e)) : [];
        return { ...current, ...o, entries, actions: current.actions };
      },
    }),
  ),
));

export const journalActions = () => useJournalStore.getState().actions;
