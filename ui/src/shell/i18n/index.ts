import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { ar } from './ar';
import { isolatedIn } from './bidi';
import { de } from './de';
import { en } from './en';
import { es } from './es';
import { fr } from './fr';
import { it } from './it';
import { ja } from './ja';
import { ko } from './ko';
import { pt } from './pt';
import { ru } from './ru';
import { zh } from './zh';
import { LANGUAGE_CODES, LANGUAGES, type LanguageCode } from './languages';
import { readStored, type Dict, type Stored } from './stored';

export { LANGUAGE_CODES, LANGUAGES, type LanguageCode };
export const LANG_KEY = 'quenzo-lang';

export function isLanguage(code: unknown): code is LanguageCode {
  return typeof code === 'string' && LANGUAGE_CODES.includes(code);
}

export function storedLanguage(): LanguageCode {
  try {
    const v = localStorage.getItem(LANG_KEY);
    return isLanguage(v) ? v : 'fr';
  } catch {
    return 'fr';
  }
}

export function applyDirection(code: string) {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = code;
  document.documentElement.dir = code === 'ar' ? 'rtl' : 'ltr';
}

// The shell keeps the texts of its pieces under ./parts/ and each area its
// own in `<area>/texts.ts` (and `<area>/<part>/texts.ts`), all exporting one
// dictionary per interface language (`fr`, `en`, `es`…); they are merged over
// the shell's own texts. In the built page a language other than French
// comes as JSON text, and a part may hand a language as a function that
// makes it (./stored.ts): either is read the first time the language is
// needed.
const parts = import.meta.glob<Partial<Record<LanguageCode, Stored>>>(['./parts/*.ts', '!./parts/*.test.ts', '../../*/texts.ts', '../../*/*/texts.ts'], { eager: true });
const partNames = Object.keys(parts).sort();

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}

function withParts(base: Stored, lang: LanguageCode): Dict {
  let out = merge({}, readStored(base, undefined) ?? {});
  for (const name of partNames) {
    const dict = readStored(parts[name][lang], parts[name].fr as Dict | undefined);
    if (dict) out = merge(out, dict);
  }
  return out;
}

// Every language is in the main chunk; a language's dictionary is put
// together the first time it is needed (French, the fallback, and the stored
// language at start; another one when the interface switches to it, before
// the switch). French stays the fallback for a key some language would lack
// (the coverage tests fail on one).
const bases = { fr, en, es, de, it, pt, ar, ja, zh, ko, ru } as Record<LanguageCode, Stored>;
const built = new Map<LanguageCode, Dict>();

/** The merged dictionary of one language (the shell's, its parts' and every
 *  area's). */
export function dictionaryOf(code: LanguageCode): Dict {
  let dict = built.get(code);
  if (!dict) {
    dict = withParts(bases[code], code);
    built.set(code, dict);
  }
  return dict;
}

/** The merged dictionaries of every language, each made when first read. */
export const dictionaries = Object.defineProperties(
  {},
  Object.fromEntries(LANGUAGES.map(({ code }) => [code, { enumerable: true, get: () => dictionaryOf(code) }])),
) as Record<LanguageCode, Dict>;

/** Hands i18next the dictionary of `code` when it does not hold it yet. */
function ensureLanguage(code: string) {
  if (isLanguage(code) && i18next.store && !i18next.hasResourceBundle(code, 'translation')) i18next.addResourceBundle(code, 'translation', dictionaryOf(code));
}

const ONE_OTHER = {
  select: (n: number) => (n === 1 ? 'one' : 'other'),
  resolvedOptions: () => ({ pluralCategories: ['one', 'other'] }),
};

let listening = false;

export function initI18n() {
  const lng = storedLanguage();
  if (!listening) {
    listening = true;
    // Emitted before i18next looks anything up in the new language.
    i18next.on('languageChanging', ensureLanguage);
    i18next.on('languageChanged', applyDirection);
  }
  if (i18next.isInitialized) {
    // Started again (tests): the stored choice still decides.
    void i18next.changeLanguage(lng);
    applyDirection(lng);
    return i18next;
  }
  const resources = Object.fromEntries([...new Set<LanguageCode>(['fr', lng])].map((code) => [code, { translation: dictionaryOf(code) }]));
  i18next.use(initReactI18next).init({
    resources,
    lng,
    fallbackLng: 'fr',
    interpolation: { escapeValue: false, alwaysFormat: true },
    returnNull: false,
    initAsync: false,
  });
  // Every dictionary has exactly two plural forms, chosen the same way in
  // every language: "_one" for 1, "_other" for everything else (0 included).
  const resolver = i18next.services.pluralResolver as unknown as { getRule: () => unknown };
  resolver.getRule = () => ONE_OTHER;
  // In Arabic every text put into a text (a pseudo, a game, a code) is an
  // isolated run: a Latin name keeps its own direction and the
  // sentence's punctuation stays where the sentence puts it.
  type Format = (value: unknown, format: string | undefined, lng: string | undefined, options: object) => unknown;
  const interpolator = i18next.services.interpolator as unknown as { format: Format };
  const format = interpolator.format;
  interpolator.format = (value, f, lng, options) => isolatedIn(lng, format(value, f, lng, options));
  applyDirection(lng);
  return i18next;
}

/** Switches the interface to `code` when it is supported and different. */
export function setInterfaceLanguage(code: string | null | undefined) {
  const c = (code ?? '').trim();
  if (!isLanguage(c) || c === i18next.language) return;
  try {
    localStorage.setItem(LANG_KEY, c);
  } catch {
    /* the switch still applies to this page */
  }
  void i18next.changeLanguage(c);
}

/** The direct pickers: switch and store whatever the current language is. */
export function pickLanguage(code: LanguageCode) {
  try {
    localStorage.setItem(LANG_KEY, code);
  } catch {
    /* ignore */
  }
  void i18next.changeLanguage(code);
}

export { i18next };
