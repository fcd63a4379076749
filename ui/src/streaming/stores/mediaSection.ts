// Where the media hub is: its section and, per section, the sub-section.
// Kept in plain local-storage keys, which older versions of the hub wrote
// under other names; those are moved over once at start.
import { create } from 'zustand';

export const MEDIA_SECTIONS = {
  discover: [],
  broadcast: ['studio', 'tv'],
  videos: ['library', 'record', 'highlights'],
  write: ['journals', 'articles'],
} as const satisfies Record<string, readonly string[]>;
export type MediaSection = keyof typeof MEDIA_SECTIONS;

export const SECTION_KEY = 'qu3nzo.media.section.active';
export const SUB_PREFIX = 'qu3nzo.media.subsection.';
const OLD_SECTION_KEY = 'qu3nzo.stream.section.active';
const OLD_SUB_PREFIX = 'qu3nzo.stream.subsection.';

const SUB_RENAMES: Partial<Record<MediaSection, Record<string, string>>> = { broadcast: { rtmp: 'studio' }, videos: { pro: 'library' } };
const OLD_VIEWS: Record<string, [MediaSection, string]> = {
  record: ['videos', 'record'],
  editor: ['videos', 'library'],
  videos: ['videos', 'library'],
  journals: ['write', 'journals'],
  articles: ['write', 'articles'],
  watchparty: ['videos', 'highlights'],
  highlights: ['videos', 'highlights'],
  watch: ['videos', 'highlights'],
};

const isSection = (s: unknown): s is MediaSection => typeof s === 'string' && Object.hasOwn(MEDIA_SECTIONS, s);

/** Maps any section name, current or from an older version, to a section
 *  and, for older view names, the sub-section they stood for. */
export function resolveSection(name: string | null | undefined): { section: MediaSection; sub: string | null } {
  const n = (name ?? '').trim();
  const old = OLD_VIEWS[n];
  if (old) return { section: old[0], sub: old[1] };
  return { section: isSection(n) ? n : 'discover', sub: null };
}

function validSub(section: MediaSection, sub: string | null | undefined): string | null {
  const subs = MEDIA_SECTIONS[section] as readonly string[];
  if (!subs.length) return null;
  const renamed = sub ? SUB_RENAMES[section]?.[sub] ?? sub : null;
  return renamed && subs.includes(renamed) ? renamed : subs[0];
}

const get = (k: string) => {
  try {
    return localStorage.getItem(k);
  } catch {
    return null;
  }
};
const put = (k: string, v: string) => {
  try {
    localStorage.setItem(k, v);
  } catch {
    /* the choice still holds for this page */
  }
};
const move = (from: string, to: string) => {
  const old = get(from);
  if (old === null) return;
  if (get(to) === null) put(to, old);
  try {
    localStorage.removeItem(from);
  } catch {
    /* ignore */
  }
};

/** Reads the stored state, moving older keys and rewriting renamed values. */
export function readMediaSection(): { activeSection: MediaSection; activeSubSection: Record<string, string> } {
  move(OLD_SECTION_KEY, SECTION_KEY);
  for (const s of Object.keys(MEDIA_SECTIONS)) move(OLD_SUB_PREFIX + s, SUB_PREFIX + s);
  const subs: Record<string, string> = {};
  for (const s of Object.keys(MEDIA_SECTIONS) as MediaSection[]) {
    const stored = get(SUB_PREFIX + s);
    const sub = validSub(s, stored);
    if (sub) subs[s] = sub;
    if (stored !== null && sub !== null && sub !== stored) put(SUB_PREFIX + s, sub);
  }
  const { section, sub } = resolveSection(get(SECTION_KEY));
  if (sub) subs[section] = sub;
  return { activeSection: section, activeSubSection: subs };
}

interface MediaSectionState {
  activeSection: MediaSection;
  activeSubSection: Record<string, string>;
  openSection(section: string, sub?: string): void;
  setSubSection(section: string, sub: string): void;
}

export const useMediaSectionStore = create<MediaSectionState>()((set, getState) => ({
  ...readMediaSection(),
  openSection: (name, wanted) => {
    const { section, sub: implied } = resolveSection(name);
    const next = { ...getState().activeSubSection };
    const chosen = wanted ?? implied;
    if (chosen) {
      const sub = validSub(section, chosen);
      if (sub) {
        next[section] = sub;
        put(SUB_PREFIX + section, sub);
      }
    }
    put(SECTION_KEY, section);
    set({ activeSection: section, activeSubSection: next });
  },
  setSubSection: (name, wanted) => {
    if (!isSection(name)) return;
    const sub = validSub(name, wanted);
    if (!sub) return;
    put(SUB_PREFIX + name, sub);
    set({ activeSubSection: { ...getState().activeSubSection, [name]: sub } });
  },
}));
