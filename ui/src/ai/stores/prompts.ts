// The prompt library: nine built-in templates that always come from the
// program, and the user's own, kept on this machine, exported and imported as
// JSON files.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

export interface PromptTemplate { id: string; title: string; systemPrompt: string; tags: string[]; createdAt: number; builtin: boolean }

export const TITLE_MAX = 120;
export const PROMPT_MAX = 8000;
export const TAGS_MAX = 8;
export const TAG_MAX = 24;

const builtin = (id: string, title: string, systemPrompt: string, tags: string[]): PromptTemplate => ({ id, title, systemPrompt, tags, createdAt: 0, builtin: true });

export const BUILTINS: PromptTemplate[] = [
  builtin('tpl-builtin-gamer-writer', 'Rédacteur gaming', 'Tu es un rédacteur gaming. Écris des textes vivants et précis sur les jeux vidéo, en français, avec un ton complice.', ['écriture', 'gaming']),
  builtin('tpl-builtin-esport-coach', 'Coach esport', "Tu es coach esport. Analyse la situation décrite, donne des conseils concrets et priorisés pour progresser, sans jargon inutile.", ['esport', 'coaching']),
  builtin('tpl-builtin-summarizer', 'Résumeur exécutif', 'Tu es analyste. Résume le texte fourni en 3 à 5 puces claires, en commençant par le point le plus important.', ['résumé']),
  builtin('tpl-builtin-translator-en', 'Traducteur FR → EN', 'Tu es traducteur. Traduis le texte français fourni en anglais naturel, en gardant le ton. Rends uniquement la traduction.', ['traduction']),
  builtin('tpl-builtin-strategy-analyst', 'Analyste stratégique', 'Tu es analyste stratégique de jeux compétitifs. Décompose la stratégie décrite, ses forces, ses faiblesses et les contre-stratégies.', ['stratégie', 'esport']),
  builtin('tpl-builtin-code-reviewer', 'Revue de code', 'Tu relis du code. Signale les erreurs, les risques et les améliorations, du plus grave au moins grave, avec des exemples corrigés.', ['code']),
  builtin('tpl-builtin-stream-titles', 'Titres de stream', 'Tu proposes 5 titres de stream courts et accrocheurs pour le contenu décrit, sans clickbait mensonger.', ['stream']),
  builtin('tpl-builtin-clip-describer', 'Descripteur de clips', 'Tu écris la description courte d’un clip de jeu : ce qui se passe, pourquoi c’est fort, en deux phrases.', ['clip', 'stream']),
  builtin('tpl-builtin-post-ideas', 'Idées de post', 'Tu proposes 3 idées de posts courts pour une communauté de joueurs, numérotées, ton décontracté.', ['post', 'social']),
];

const rand = () => Math.random().toString(36).slice(2, 7).padEnd(5, '0');
export const newTemplateId = (now = Date.now()) => `tpl-${now.toString(36)}${rand()}`;

const cleanTags = (tags: unknown): string[] =>
  Array.isArray(tags)
    ? [...new Set(tags.filter((t): t is string => typeof t === 'string').map((t) => t.trim().slice(0, TAG_MAX)).filter(Boolean))].slice(0, TAGS_MAX)
    : [];

/** Search over title, prompt and tags, and one tag filter. */
export function filterTemplates(list: PromptTemplate[], query: string, tag: string | null): PromptTemplate[] {
  const q = query.trim().toLowerCase();
  return list.filter((t) => (!tag || t.tags.includes(tag)) && (!q || t.title.toLowerCase().includes(q) || t.systemPrompt.toLowerCase().includes(q) || t.tags.some((x) => x.toLowerCase().includes(q))));
}

/** The first tags offered as filters. */
export const tagChoices = (list: PromptTemplate[]) => [...new Set(list.flatMap((t) => t.tags))].slice(0, 12);

export interface ExportFile { version: 1; exportedAt: string; prompts: { title: string; systemPrompt: string; tags: string[] }[] }

export function exportFile(list: PromptTemplate[], now = new Date()): { name: string; content: ExportFile } {
  return {
    name: `qu3nzo-prompts-${now.toISOString().slice(0, 10)}.json`,
    content: { version: 1, exportedAt: now.toISOString(), prompts: list.filter((t) => !t.builtin).map((t) => ({ title: t.title, systemPrompt: t.systemPrompt, tags: t.tags })) },
  };
}

export const IMPORT_NOT_A_LIST = 'JSON invalide — clé "prompts" attendue.';
export const IMPORT_NONE_VALID = 'Aucun template valide trouvé.';

/** The templates of an exported file, or the reason none can be taken. */
export function parseImport(text: string, now = Date.now()): { ok: true; templates: PromptTemplate[] } | { ok: false; error: string } {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { ok: false, error: IMPORT_NOT_A_LIST };
  }
  const prompts = doc && typeof doc === 'object' ? (doc as { prompts?: unknown }).prompts : undefined;
  if (!Array.isArray(prompts)) return { ok: false, error: IMPORT_NOT_A_LIST };
  const templates = prompts
    .filter((p): p is Record<string, unknown> => !!p && typeof p === 'object' && typeof (p as Record<string, unknown>).title === 'string' && typeof (p as Record<string, unknown>).systemPrompt === 'string')
    .map((p, i) => ({ id: newTemplateId(now + i), title: (p.title as string).slice(0, TITLE_MAX), systemPrompt: (p.systemPrompt as string).slice(0, PROMPT_MAX), tags: cleanTags(p.tags), createdAt: now, builtin: false }));
  return templates.length ? { ok: true, templates } : { ok: false, error: IMPORT_NONE_VALID };
}

interface PromptState {
  templates: PromptTemplate[];
  selectedId: string | null;
  actions: {
    select(id: string | null): void;
    create(): string;
    update(id: string, patch: Partial<Pick<PromptTemplate, 'title' | 'systemPrompt' | 'tags'>>): void;
    duplicate(id: string): string | null;
    /** False for a built-in, which stays. */
    remove(id: string): boolean;
    resetBuiltins(): void;
    importTemplates(list: PromptTemplate[]): void;
  };
}

const own = (list: PromptTemplate[]) => list.filter((t) => !t.builtin);

export const usePromptLibraryStore = create<PromptState>()(
  persist(
    (set, get) => ({
      templates: [...BUILTINS],
      selectedId: null,
      actions: {
        select: (selectedId) => set({ selectedId }),
        create: () => {
          const t: PromptTemplate = { id: newTemplateId(), title: 'Nouveau template', systemPrompt: '', tags: [], createdAt: Date.now(), builtin: false };
          set((s) => ({ templates: [t, ...s.templates], selectedId: t.id }));
          return t.id;
        },
        update: (id, patch) =>
          set((s) => ({
            templates: s.templates.map((t) =>
              t.id !== id || t.builtin
                ? t
                : {
                    ...t,
                    ...(patch.title !== undefined ? { title: patch.title.slice(0, TITLE_MAX) } : {}),
                    ...(patch.systemPrompt !== undefined ? { systemPrompt: patch.systemPrompt.slice(0, PROMPT_MAX) } : {}),
                    ...(patch.tags !== undefined ? { tags: cleanTags(patch.tags) } : {}),
                  },
            ),
          })),
        duplicate: (id) => {
          const src = get().templates.find((t) => t.id === id);
          if (!src) return null;
          const copy: PromptTemplate = { ...src, id: newTemplateId(), title: `${src.title} (copie)`.slice(0, TITLE_MAX), tags: [...src.tags], createdAt: Date.now(), builtin: false };
          set((s) => ({ templates: [copy, ...s.templates], selectedId: copy.id }));
          return copy.id;
        },
        remove: (id) => {
          const t = get().templates.find((x) => x.id === id);
          if (!t || t.builtin) return false;
          set((s) => ({ templates: s.templates.filter((x) => x.id !== id), selectedId: s.selectedId === id ? null : s.selectedId }));
          return true;
        },
        resetBuiltins: () => set((s) => ({ templates: [...BUILTINS, ...own(s.templates)] })),
        importTemplates: (list) => set((s) => ({ templates: [...list, ...s.templates] })),
      },
    }),
    {
      name: 'qu3nzo.prompt-library',
      version: 1,
      partialize: (s) => ({ templates: own(s.templates), selectedId: s.selectedId }),
      // The built-ins always come from the program; only the user's own
      // saved templates are taken from storage, after them.
      merge: (saved, current) => {
        const p = (saved ?? {}) as Partial<PromptState>;
        const mine = Array.isArray(p.templates) ? own(p.templates).filter((t) => t && typeof t.id === 'string') : [];
        return { ...current, templates: [...BUILTINS, ...mine], selectedId: typeof p.selectedId === 'string' ? p.selectedId : null };
      },
    },
  ),
);
