// Where the user was in the media hub: the active section and, per section,
// its sub-section. Kept in plain local-storage keys, written on every change;
// the keys and view names of earlier builds are carried over at start.
import { create } from 'zustand';

export const MEDIA_SECTIONS = {
  discover: [] as string[],
  broadcast: ['studio', 'tv'],
  videos: ['library', 'record', 'highlights'],
  write: ['journals', 'articles'],
} as const satisfies Record<string, readonly string[]>;
export type MediaSection = keyof typeof MEDIA_SECTIONS;

export const SECTION_KEY = 'qu3nzo.media.section.active';
export const SUBSECTION_PREFIX = 'qu3nzo.media.subsection.';
const OLD_SECTION_KEY = 'qu3nzo.stream.section.active';
const OLD_SUBSECTION_PREFIX = 'qu3nzo.stream.subsection.';

/** Sub-sections renamed since: section → old name → new name. */
const RENAMED_SUBS: Record<string, Record<string, string>> = { broadcast: { rtmp: 'studio' }, videos: { pro: 'library' } };

/** Views of earlier builds that are now a section and sub-section. */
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

const isSection = (s: unknown): s is MediaSection => typeof s === 'string' && Object.prototype.hasOwnProperty.call(MEDIA_SECTIONS, s);

/** A stored section name as today's section, with the sub-section an old
 *  view name implied. */
export function mapSection(name: string | null): { section: MediaSection; sub: string | null } {
  // "videos" is both a section of today and a view of old: as a section it
  // keeps its own sub-section (the old view meant its first one anyway).
  if (isSection(name)) return { section: name, sub: null };
  if (name && Object.prototype.hasOwnProperty.call(OLD_VIEWS, name)) {
    const [section, sub] = OLD_VIEWS[name];
    return { section, sub };
  }
  return { section: 'discover', sub: null };
}

function validSub(section: MediaSection, sub: string | null | undefined): string | null {
  const subs: readonly string[] = MEDIA_SECTIONS[section];
  if (!subs.length) return null;
  const renamed = sub ? RENAMED_SUBS[section]?.[sub] ?? sub : null;
  return renamed && subs.includes(renamed) ? renamed : subs[0];
}

const read = (key: string) => {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
};
const write = (key: string, value: string) => {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* a full or refused storage keeps the choice for this page only */
  }
};

/** Moves the older keys to the new ones where the new ones are absent. */
export function migrateMediaKeys() {
  try {
    const oldSection = localStorage.getItem(OLD_SECTION_KEY);
    if (oldSection !== null) {
      if (localStorage.getItem(SECTION_KEY) === null) localStorage.setItem(SECTION_KEY, oldSection);
      localStorage.removeItem(OLD_SECTION_KEY);
    }
    const oldSubs: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key?.startsWith(OLD_SUBSECTION_PREFIX)) oldSubs.push(key);
    }
    for (const key of oldSubs) {
      const section = key.slice(OLD_SUBSECTION_PREFIX.length);
      const value = localStorage.getItem(key);
      if (value !== null && localStorage.getItem(SUBSECTION_PREFIX + section) === null) localStorage.setItem(SUBSECTION_PREFIX + section, value);
      localStorage.removeItem(key);
    }
  } catch {
    /* no storage: defaults apply */
  }
}

function initial() {
  migrateMediaKeys();
  const { section, sub } = mapSection(read(SECTION_KEY));
  const activeSubSection: Record<string, string> = {};
  for (const s of Object.keys(MEDIA_SECTIONS) as MediaSection[]) {
    const stored = s === section && sub ? sub : read(SUBSECTION_PREFIX + s);
    const chosen = validSub(s, stored);
    if (chosen) activeSubSection[s] = chosen;
  }
  return { activeSection: section, activeSubSection };
}

interface MediaSectionState {
  activeSection: MediaSection;
  activeSubSection: Record<string, string>;
  actions: {
    /** Opens a section (old view names are mapped) at the given sub-section,
     *  else the one it had, else its first. */
    openSection(section: string, sub?: string | null): void;
    setSubSection(section: string, sub: string): void;
  };
}

export const useMediaSectionStore = create<MediaSectionState>()((set, get) => ({
  ...initial(),
  actions: {
    openSection: (name, sub) => {
      const mapped = mapSection(name);
      const chosen = validSub(mapped.section, sub ?? mapped.sub ?? get().activeSubSection[mapped.section]);
      write(SECTION_KEY, mapped.section);
      if (chosen) write(SUBSECTION_PREFIX + mapped.section, chosen);
      set({ activeSection: mapped.section, activeSubSection: chosen ? { ...get().activeSubSection, [mapped.section]: chosen } : get().activeSubSection });
    },
    setSubSection: (name, sub) => {
      if (!isSection(name)) return;
      const chosen = validSub(name, sub);
      if (!chosen) return;
      write(SUBSECTION_PREFIX + name, chosen);
      set({ activeSubSection: { ...get().activeSubSection, [name]: chosen } });
    },
  },
}));
