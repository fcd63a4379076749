// Custom quiz themes: checked and cut on the way in, kept for the signed-in
// account, shared as JSON, and the duel the theme picker chose until the
// network quiz takes it.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { tr } from '../../shell/i18n/tr';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { charLength, cutChars, GENERAL_QUESTIONS, GENERAL_SOURCE, type QuizQuestion } from './questions';
import { fr } from './texts';

export const THEME_LIMITS = { title: 80, author: 32, q: 280, choice: 120, cat: 20, minQ: 3, minChoices: 2, maxChoices: 6, questions: 100 } as const;
/** An import text longer than this is not read at all. */
export const MAX_IMPORT_CHARS = 1_000_000;

export interface QuizTheme {
  id: string;
  title: string;
  author: string | null;
  authorId: number | null;
  questions: QuizQuestion[];
  createdAt: number;
}
/** What `add` takes and `exportJson` gives. */
export interface ThemeInput {
  title: string;
  author?: string | null;
  authorId?: number | string | null;
  questions: unknown[];
}
export interface PendingDuel {
  source: string;
  count: number;
}
export type AddResult = { id: string; error?: undefined } | { id?: undefined; error: string };

const E = fr.quizGames.errors;
export const themeErrors = {
  title: () => tr('quizGames.errors.title', E.title),
  noQuestion: () => tr('quizGames.errors.noQuestion', E.noQuestion),
  tooMany: () => tr('quizGames.errors.tooMany', E.tooMany),
  malformed: () => tr('quizGames.errors.malformed', E.malformed),
  badJson: () => tr('quizGames.errors.badJson', E.badJson),
  badFormat: () => tr('quizGames.errors.badFormat', E.badFormat),
};

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** One question as stored (texts trimmed and cut), or null when it does not
 *  hold a statement of 3+ characters, 2 to 6 filled choices and an answer
 *  among them. */
export function cleanQuestion(v: unknown): QuizQuestion | null {
  if (!isRecord(v) || typeof v.q !== 'string' || !Array.isArray(v.choices)) return null;
  const q = v.q.trim();
  if (charLength(q) < THEME_LIMITS.minQ) return null;
  const n = v.choices.length;
  if (n < THEME_LIMITS.minChoices || n > THEME_LIMITS.maxChoices) return null;
  if (!v.choices.every((c) => typeof c === 'string' && c.trim() !== '')) return null;
  const answer = v.answer;
  if (typeof answer !== 'number' || !Number.isInteger(answer) || answer < 0 || answer >= n) return null;
  return {
    q: cutChars(q, THEME_LIMITS.q),
    choices: (v.choices as string[]).map((c) => cutChars(c.trim(), THEME_LIMITS.choice)),
    answer,
    cat: typeof v.cat === 'string' ? cutChars(v.cat.trim(), THEME_LIMITS.cat) : '',
  };
}

/** A positive whole user id, else null. */
export function cleanAuthorId(v: unknown): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\s*\d+\s*$/.test(v) ? Number(v) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** The theme to store, or the first error found. */
export function validateTheme(input: ThemeInput): { theme: Omit<QuizTheme, 'id' | 'createdAt'>; error?: undefined } | { error: string; theme?: undefined } {
  const title = typeof input.title === 'string' ? input.title.trim() : '';
  if (!title || charLength(title) > THEME_LIMITS.title) return { error: themeErrors.title() };
  const list = Array.isArray(input.questions) ? input.questions : [];
  if (list.length === 0) return { error: themeErrors.noQuestion() };
  if (list.length > THEME_LIMITS.questions) return { error: themeErrors.tooMany() };
  const questions: QuizQuestion[] = [];
  for (const raw of list) {
    const q = cleanQuestion(raw);
    if (!q) return { error: themeErrors.malformed() };
    questions.push(q);
  }
  const author = typeof input.author === 'string' ? cutChars(input.author.trim(), THEME_LIMITS.author) : '';
  return { theme: { title, author: author || null, authorId: cleanAuthorId(input.authorId), questions } };
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';
export function newThemeId(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += BASE36[Math.floor(random() * 36) % 36];
  return `qt-${now.toString(36)}-${tail}`;
}

/** The shared form of a theme: what `importJson` reads back. */
export const themeJson = (t: QuizTheme) =>
  JSON.stringify({ title: t.title, author: t.author, authorId: t.authorId, questions: t.questions.map(({ q, choices, answer, cat }) => ({ q, choices, answer, cat })) }, null, 2);

interface QuizThemesState {
  themes: QuizTheme[];
  pendingDuel: PendingDuel | null;
  add(input: ThemeInput): AddResult;
  remove(id: string): void;
  importJson(text: string): AddResult;
  exportJson(id: string): string | null;
  setPendingDuel(duel: PendingDuel | null): void;
  /** The pending duel, cleared as it is read. */
  takePendingDuel(): PendingDuel | null;
  reset(): void;
}

/** Stored themes that no longer pass the checks (edited by hand) are dropped. */
function storedThemes(v: unknown): QuizTheme[] {
  if (!Array.isArray(v)) return [];
  const out: QuizTheme[] = [];
  for (const raw of v) {
    if (!isRecord(raw) || typeof raw.id !== 'string') continue;
    const checked = validateTheme(raw as unknown as ThemeInput);
    if (checked.theme) out.push({ ...checked.theme, id: raw.id, createdAt: typeof raw.createdAt === 'number' ? raw.createdAt : 0 });
  }
  return out;
}

export const useQuizThemesStore = keepPerAccount(create<QuizThemesState>()(
  persist(
    (set, get) => ({
      themes: [],
      pendingDuel: null,
      add: (input) => {
        const checked = validateTheme(input);
        if (checked.error !== undefined) return { error: checked.error };
        const theme: QuizTheme = { ...checked.theme, id: newThemeId(), createdAt: Date.now() };
        set({ themes: [theme, ...get().themes] });
        return { id: theme.id };
      },
      remove: (id) => {
        const { pendingDuel } = get();
        set({ themes: get().themes.filter((t) => t.id !== id), pendingDuel: pendingDuel?.source === id ? null : pendingDuel });
      },
      importJson: (text) => {
        if (typeof text !== 'string' || text.length > MAX_IMPORT_CHARS) return { error: themeErrors.badFormat() };
        let parsed: unknown;
        try {
          parsed = JSON.parse(text);
        } catch {
          return { error: themeErrors.badJson() };
        }
        if (!isRecord(parsed) || typeof parsed.title !== 'string' || !Array.isArray(parsed.questions)) return { error: themeErrors.badFormat() };
        return get().add(parsed as unknown as ThemeInput);
      },
      exportJson: (id) => {
        const t = get().themes.find((x) => x.id === id);
        return t ? themeJson(t) : null;
      },
      setPendingDuel: (duel) => set({ pendingDuel: duel && duel.count > 0 ? { source: duel.source, count: Math.floor(duel.count) } : null }),
      takePendingDuel: () => {
        const duel = get().pendingDuel;
        if (duel) set({ pendingDuel: null });
        return duel;
      },
      reset: () => set({ themes: [], pendingDuel: null }),
    }),
    persistedForAccount<QuizThemesState, { themes: QuizTheme[] }>('qu3nzo.quiz-themes.v1', 1, (s) => ({ themes: s.themes }), {
      merge: (stored, current) => ({ ...current, themes: storedThemes(isRecord(stored) ? stored.themes : null) }),
    }),
  ),
));

/** The questions of a duel source: the built-in pool or a stored theme's;
 *  null for a theme that is gone. */
export function sourceQuestions(source: string, themes: readonly QuizTheme[]): readonly QuizQuestion[] | null {
  if (source === GENERAL_SOURCE) return GENERAL_QUESTIONS;
  return themes.find((t) => t.id === source)?.questions ?? null;
}
