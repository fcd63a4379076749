import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { isolatedIn } from './bidi';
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

// A dictionary is a folder of one file per language, named by its code
// (fr.ts, en.ts, es.ts…), each exporting that language's texts alone under
// its code; fr.ts is the source, and the other languages' files are typed
// against its shape. So a translator works in the files of his language, and
// a language is added by adding its file to every folder (with its line in
// ./languages.ts and below). The folders: the shell's own texts (./texts/)
// and its pieces' (./texts/<piece>/), each area's (<area>/texts/,
// <area>/<part>/texts/) and the staff console's sections
// (staff/console/text/<section>/). A folder's index.ts is what the folder's
// code imports (French as data, lookup hooks), never read here. In the built
// page a language other than French comes as JSON text (./stored.ts), read
// the first time the language is needed.
//
// One glob a language, each taking that language's constant of every folder
// (the patterns and keys are paths under src/).
const byLanguage: Record<LanguageCode, Record<string, Stored>> = {
  fr: import.meta.glob<Stored>(['./**/texts/**/fr.ts', './staff/console/text/*/fr.ts'], { eager: true, import: 'fr', base: '../..' }),
  en: import.meta.glob<Stored>(['./**/texts/**/en.ts', './staff/console/text/*/en.ts'], { eager: true, import: 'en', base: '../..' }),
  es: import.meta.glob<Stored>(['./**/texts/**/es.ts', './staff/console/text/*/es.ts'], { eager: true, import: 'es', base: '../..' }),
  de: import.meta.glob<Stored>(['./**/texts/**/de.ts', './staff/console/text/*/de.ts'], { eager: true, import: 'de', base: '../..' }),
  it: import.meta.glob<Stored>(['./**/texts/**/it.ts', './staff/console/text/*/it.ts'], { eager: true, import: 'it', base: '../..' }),
  pt: import.meta.glob<Stored>(['./**/texts/**/pt.ts', './staff/console/text/*/pt.ts'], { eager: true, import: 'pt', base: '../..' }),
  ar: import.meta.glob<Stored>(['./**/texts/**/ar.ts', './staff/console/text/*/ar.ts'], { eager: true, import: 'ar', base: '../..' }),
  ja: import.meta.glob<Stored>(['./**/texts/**/ja.ts', './staff/console/text/*/ja.ts'], { eager: true, import: 'ja', base: '../..' }),
  zh: import.meta.glob<Stored>(['./**/texts/**/zh.ts', './staff/console/text/*/zh.ts'], { eager: true, import: 'zh', base: '../..' }),
  ko: import.meta.glob<Stored>(['./**/texts/**/ko.ts', './staff/console/text/*/ko.ts'], { eager: true, import: 'ko', base: '../..' }),
  ru: import.meta.glob<Stored>(['./**/texts/**/ru.ts', './staff/console/text/*/ru.ts'], { eager: true, import: 'ru', base: '../..' }),
};

/** The folders, in the order they are merged: the shell's own texts, the
 *  areas', the shell's folders', the shell's pieces', each group by path. */
const BASE = 'shell/i18n/texts';
const rank = (folder: string) => (folder === BASE ? 0 : folder.startsWith(`${BASE}/`) ? 3 : folder.startsWith('shell/') ? 2 : 1);
const folderOf = (path: string) => path.slice(path.startsWith('./') ? 2 : 0, path.lastIndexOf('/'));
const sorted = (() => {
  const paths = new Map<string, Partial<Record<LanguageCode, Stored>>>();
  for (const code of LANGUAGE_CODES as LanguageCode[]) {
    for (const [path, stored] of Object.entries(byLanguage[code])) {
      const folder = folderOf(path);
      paths.set(folder, { ...paths.get(folder), [code]: stored });
    }
  }
  return [...paths].sort(([a], [b]) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0));
})();
const folders = sorted.map(([, byCode]) => byCode);
/** The dictionary folders read, by path under src/, in merge order. */
export const DICTIONARY_FOLDERS: readonly string[] = sorted.map(([folder]) => folder);

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}

function merged(lang: LanguageCode): Dict {
  let out: Dict = {};
  for (const folder of folders) {
    const dict = readStored(folder[lang], folder.fr as Dict | undefined);
    if (dict) out = merge(out, dict);
  }
  return out;
}

// Every language is in the main chunk; a language's dictionary is put
// together the first time it is needed (French, the fallback, and the stored
// language at start; another one when the interface switches to it, before
// the switch). French stays the fallback for a key some language would lack
// (the coverage tests fail on one).
const built = new Map<LanguageCode, Dict>();

/** The merged dictionary of one language (the shell's, its parts' and every
 *  area's). */
export function dictionaryOf(code: LanguageCode): Dict {
  let dict = built.get(code);
  if (!dict) {
    dict = merged(code);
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
