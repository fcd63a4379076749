// The profanity filter every publishing text field runs before sending:
// normalises the text (case, accents, look-alike characters, repeated
// letters), finds whole-word hits of the dictionary and the user's words,
// then masks, blocks or lets the text through.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';
import { profanityBlocked } from './profanityBlocks';

export type FilterMode = 'mask' | 'block' | 'off';
export type FilterLanguage = 'fr' | 'en' | 'ar' | 'es' | 'de' | 'it';

/** Common insults, one list per language, in the order the section lists them. */
export const DICTIONARY: Record<FilterLanguage, string[]> = {
  fr: ['merde', 'putain', 'connard', 'connasse', 'salope', 'encule', 'enfoire', 'batard', 'pute', 'con', 'couille', 'bite', 'nique ta mere', 'ntm'],
  en: ['shit', 'fuck', 'bitch', 'asshole', 'bastard', 'dick', 'cunt', 'motherfucker', 'slut', 'whore', 'wanker', 'prick', 'dumbass'],
  ar: ['كلب', 'حمار', 'حقير', 'قذر', 'وسخ'],
  es: ['mierda', 'puta', 'cabron', 'gilipollas', 'joder', 'pendejo', 'cono', 'hijoputa', 'imbecil'],
  de: ['scheisse', 'arschloch', 'hurensohn', 'fotze', 'wichser', 'schlampe'],
  it: ['cazzo', 'stronzo', 'vaffanculo', 'puttana', 'merda', 'coglione'],
};
export const LANGUAGES: FilterLanguage[] = ['fr', 'en', 'ar', 'es', 'de', 'it'];

const LOOK_ALIKES: Record<string, string> = { '0': 'o', '1': 'i', '3': 'e', '4': 'a', '5': 's', '7': 't', '@': 'a', $: 's', '!': 'i', '|': 'i', '+': 't', '€': 'e', '£': 'l' };
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

export interface Normalised {
  text: string;
  /** For each kept character, its index in the input text. */
  map: number[];
}

/** Lower case without accents, look-alikes mapped, every run of other
 *  characters one blank, and no letter more than twice in a row. */
export function normalise(input: string): Normalised {
  let text = '';
  const map: number[] = [];
  let index = 0;
  for (const ch of input) {
    const folded = ch.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
    for (const raw of folded) {
      const c = LOOK_ALIKES[raw] ?? raw;
      if (!LETTER_OR_DIGIT.test(c)) {
        if (!text.endsWith(' ')) {
          text += ' ';
          map.push(index);
        }
        continue;
      }
      const n = text.length;
      if (n >= 2 && text[n - 1] === c && text[n - 2] === c) continue;
      text += c;
      map.push(index);
    }
    index += ch.length;
  }
  return { text, map };
}

export interface Hit { word: string; language: FilterLanguage | 'custom'; start: number; end: number }

interface WordEntry { word: string; language: FilterLanguage | 'custom' }

/** The words looked for: the dictionary and the custom words, normalised,
 *  without the whitelisted ones and without one-letter words. */
export function wordList(customWords: string[], whitelist: string[]): WordEntry[] {
  const allowed = new Set(whitelist.map((w) => normalise(w).text.trim()));
  const out: WordEntry[] = [];
  const seen = new Set<string>();
  const add = (w: string, language: WordEntry['language']) => {
    const word = normalise(w).text.trim();
    if (Array.from(word).length < 2 || allowed.has(word) || seen.has(word)) return;
    seen.add(word);
    out.push({ word, language });
  };
  for (const lang of LANGUAGES) for (const w of DICTIONARY[lang]) add(w, lang);
  for (const w of customWords) add(w, 'custom');
  return out;
}

/** Whole-word hits, with their span in the input text. */
export function findHits(input: string, words: WordEntry[]): Hit[] {
  const { text, map } = normalise(input);
  const hits: Hit[] = [];
  for (const { word, language } of words) {
    let from = 0;
    for (;;) {
      const at = text.indexOf(word, from);
      if (at < 0) break;
      const end = at + word.length;
      if ((at === 0 || text[at - 1] === ' ') && (end === text.length || text[end] === ' ')) {
        const last = map[end - 1];
        const lastLength = (input.codePointAt(last) ?? 0) > 0xffff ? 2 : 1;
        hits.push({ word, language, start: map[at], end: last + lastLength });
      }
      from = at + 1;
    }
  }
  return hits.sort((a, b) => a.start - b.start || b.end - a.end);
}

export function maskHits(input: string, hits: Hit[]): string {
  let out = '';
  let cursor = 0;
  for (const h of hits) {
    if (h.start < cursor) continue;
    out += input.slice(cursor, h.start) + '*'.repeat(h.end - h.start);
    cursor = h.end;
  }
  return out + input.slice(cursor);
}

/** The text without its hits, each cut with one blank next to it. */
export function suggestionWithout(input: string, hits: Hit[]): string {
  let out = '';
  let cursor = 0;
  for (const h of hits) {
    if (h.start < cursor) continue;
    let end = h.end;
    let start = h.start;
    if (/\s/.test(input[end] ?? '')) end += 1;
    else if (/\s/.test(input[start - 1] ?? '') && start - 1 >= cursor) start -= 1;
    out += input.slice(cursor, start);
    cursor = end;
  }
  return (out + input.slice(cursor)).replace(/\s+/g, ' ').trim();
}

export type Decision = 'allowed' | 'masked' | 'blocked';
export interface FilterResult { decision: Decision; output: string; hits: Hit[]; suggestion: string | null }
export interface FilterContext { groupId?: string | null; sourceKey?: string | null }
export const PREVIEW_SOURCE = '__preview__';

interface SessionStats { scanned: number; masked: number; blocked: number; autoReports: number }

interface ProfanityFields {
  enabled: boolean;
  mode: FilterMode;
  allowOff: boolean;
  customWords: string[];
  whitelist: string[];
  perGroupOverrides: Record<string, FilterMode>;
}

interface ProfanityState extends ProfanityFields {
  consecutiveBlocks: Record<string, number>;
  sessionStats: SessionStats;
  actions: {
    filter(text: string, context?: FilterContext): FilterResult;
    scan(text: string): Hit[];
    setEnabled(on: boolean): void;
    /** Answers the refusal text, or null when the mode was set. */
    setMode(mode: FilterMode): string | null;
    setAllowOff(on: boolean): void;
    addCustomWord(word: string): string | null;
    removeCustomWord(word: string): void;
    addWhitelistWord(word: string): string | null;
    removeWhitelistWord(word: string): void;
    setGroupOverride(groupId: string, mode: FilterMode | null): void;
    resetSessionStats(): void;
    restoreDefaults(): void;
  };
}

const fieldDefaults = (): ProfanityFields => ({ enabled: true, mode: 'mask', allowOff: false, customWords: [], whitelist: [], perGroupOverrides: {} });
const freshStats = (): SessionStats => ({ scanned: 0, masked: 0, blocked: 0, autoReports: 0 });
export const AUTO_REPORT_AFTER = 3;
const sortedWith = (list: string[], word: string) => [...list, word].sort();

export const useProfanityStore = create<ProfanityState>()(
  persist(
    (set, get) => ({
      ...fieldDefaults(),
      consecutiveBlocks: {},
      sessionStats: freshStats(),
      actions: {
        scan: (text) => {
          const s = get();
          return findHits(text, wordList(s.customWords, s.whitelist));
        },
        filter: (text, context = {}) => {
          const s = get();
          const source = context.sourceKey || '__global__';
          const mode: FilterMode = !s.enabled ? 'off' : ((context.groupId && s.perGroupOverrides[context.groupId]) || s.mode);
          const stats = { ...s.sessionStats, scanned: s.sessionStats.scanned + 1 };
          const hits = mode === 'off' ? [] : s.actions.scan(text);
          if (hits.length === 0) {
            set({ sessionStats: stats, consecutiveBlocks: { ...s.consecutiveBlocks, [source]: 0 } });
            return { decision: 'allowed', output: text, hits, suggestion: null };
          }
          if (mode === 'mask') {
            set({ sessionStats: { ...stats, masked: stats.masked + 1 }, consecutiveBlocks: { ...s.consecutiveBlocks, [source]: 0 } });
            return { decision: 'masked', output: maskHits(text, hits), hits, suggestion: null };
          }
          if (source !== PREVIEW_SOURCE) profanityBlocked(source);
          let count = (s.consecutiveBlocks[source] ?? 0) + 1;
          let autoReports = stats.autoReports;
          if (count >= AUTO_REPORT_AFTER) {
            count = 0;
            autoReports += 1;
          }
          set({ sessionStats: { ...stats, blocked: stats.blocked + 1, autoReports }, consecutiveBlocks: { ...s.consecutiveBlocks, [source]: count } });
          return { decision: 'blocked', output: '', hits, suggestion: suggestionWithout(text, hits) };
        },
        setEnabled: (enabled) => set({ enabled }),
        setMode: (mode) => {
          if (mode === 'off' && !get().allowOff) return 'Mode désactivé réservé admin';
          set({ mode });
          return null;
        },
        setAllowOff: (allowOff) => set((s) => ({ allowOff, mode: !allowOff && s.mode === 'off' ? 'mask' : s.mode })),
        addCustomWord: (typed) => {
          const word = normalise(typed.slice(0, 40)).text.trim();
          if (!word) return null;
          if (get().customWords.includes(word)) return 'Mot déjà présent';
          set((s) => ({ customWords: sortedWith(s.customWords, word) }));
          return null;
        },
        removeCustomWord: (word) => set((s) => ({ customWords: s.customWords.filter((w) => w !== word) })),
        addWhitelistWord: (typed) => {
          const word = normalise(typed.slice(0, 40)).text.trim();
          if (!word) return null;
          if (get().whitelist.includes(word)) return 'Mot déjà autorisé';
          set((s) => ({ whitelist: sortedWith(s.whitelist, word) }));
          return null;
        },
        removeWhitelistWord: (word) => set((s) => ({ whitelist: s.whitelist.filter((w) => w !== word) })),
        setGroupOverride: (groupId, mode) =>
          set((s) => {
            const perGroupOverrides = { ...s.perGroupOverrides };
            if (mode) perGroupOverrides[groupId] = mode;
            else delete perGroupOverrides[groupId];
            return { perGroupOverrides };
          }),
        resetSessionStats: () => set({ sessionStats: freshStats(), consecutiveBlocks: {} }),
        restoreDefaults: () => set({ ...fieldDefaults(), consecutiveBlocks: {} }),
      },
    }),
    persisted<ProfanityState>('qu3nzo.profanity', 1, (s) => ({ enabled: s.enabled, mode: s.mode, allowOff: s.allowOff, customWords: s.customWords, whitelist: s.whitelist, perGroupOverrides: s.perGroupOverrides }) as Partial<ProfanityState>),
  ),
);
