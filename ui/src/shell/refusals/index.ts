// The back end's refusals in the interface language. The back end answers
// French sentences; their table (fr.ts, written by scripts/refusal-texts) and
// the current language's table are loaded apart from the page's first chunk,
// once the interface runs in a language other than French, and again when
// it switches. Until then, and for a sentence no table holds, the sentence
// is shown as sent.
import i18next from 'i18next';
import type { LanguageCode } from '../i18n/languages';
import { buildIndex, translateRefusal, type RefusalIndex, type Table } from './match';

// Every language's file beside this one, each loaded when first needed (a
// new language adds its line: the type asks for it).
const files: Record<LanguageCode, () => Promise<{ texts: Table }>> = {
  fr: () => import('./fr'),
  en: () => import('./en'),
  es: () => import('./es'),
  de: () => import('./de'),
  it: () => import('./it'),
  pt: () => import('./pt'),
  ar: () => import('./ar'),
  ja: () => import('./ja'),
  zh: () => import('./zh'),
  ru: () => import('./ru'),
  ko: () => import('./ko'),
};
const loaders = new Map<string, () => Promise<{ texts: Table }>>(Object.entries(files));

let index: RefusalIndex | null = null;
const tables = new Map<string, Table>();
const loading = new Map<string, Promise<void>>();

function load(language: string): Promise<void> {
  const running = loading.get(language);
  if (running) return running;
  const loader = loaders.get(language);
  const done = loader
    ? loader().then(
        (m) => {
          tables.set(language, m.texts);
          if (language === 'fr') index = buildIndex(m.texts);
        },
        (e: unknown) => {
          // Another try at the next switch; meanwhile the sentence shows as sent.
          loading.delete(language);
          console.warn('[refusals] table not loaded', language, e);
        },
      )
    : Promise.resolve();
  loading.set(language, done);
  return done;
}

/** Loads what the sentences of `language` need (nothing for French). */
export function loadRefusals(language: string): Promise<void> {
  if (!language || language === 'fr') return Promise.resolve();
  return Promise.all([load('fr'), load(language)]).then(() => undefined);
}

export { refusalKey } from './match';

/** A back-end sentence as the interface shows it; `key`, when the back end
 *  sent one, names the entry it was written from. */
export function refusalText(text: string, key?: string): string {
  const language = i18next.language;
  if (!language || language === 'fr' || !index) return text;
  const table = tables.get(language);
  return table ? translateRefusal(index, table, text, language, key) : text;
}

i18next.on('languageChanged', (language: string) => void loadRefusals(language));
if (i18next.isInitialized) void loadRefusals(i18next.language);
