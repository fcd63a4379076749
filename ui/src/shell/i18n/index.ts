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

export const LANGUAGES = [
  { code: 'fr', flag: '🇫🇷', label: 'Français' },
  { code: 'en', flag: '🇬🇧', label: 'English' },
  { code: 'es', flag: '🇪🇸', label: 'Español' },
  { code: 'de', flag: '🇩🇪', label: 'Deutsch' },
  { code: 'it', flag: '🇮🇹', label: 'Italiano' },
  { code: 'pt', flag: '🇵🇹', label: 'Português' },
  { code: 'ar', flag: '🇸🇦', label: 'العربية' },
  { code: 'ja', flag: '🇯🇵', label: '日本語' },
  { code: 'zh', flag: '🇨🇳', label: '中文' },
  { code: 'ko', flag: '🇰🇷', label: '한국어' },
  { code: 'ru', flag: '🇷🇺', label: 'Русский' },
] as const;
export type LanguageCode = (typeof LANGUAGES)[number]['code'];
export const LANGUAGE_CODES = LANGUAGES.map((l) => l.code) as string[];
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
// the shell's own texts.
type Dict = { [key: string]: string | Dict };
const parts = import.meta.glob<Partial<Record<LanguageCode, Dict>>>(['./parts/*.ts', '!./parts/*.test.ts', '../../*/texts.ts', '../../*/*/texts.ts'], { eager: true });

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}

function withParts(base: object, lang: LanguageCode): Dict {
  let out = merge({}, base as Dict);
  for (const name of Object.keys(parts).sort()) {
    const dict = parts[name][lang];
    if (dict) out = merge(out, dict);
  }
  return out;
}

// Every language is loaded at start, in the main chunk. French stays the
// fallback for a key some language would lack (the coverage tests fail on
// one).
const bases: Record<LanguageCode, object> = { fr, en, es, de, it, pt, ar, ja, zh, ko, ru };
const resources = Object.fromEntries(LANGUAGES.map(({ code }) => [code, { translation: withParts(bases[code], code) }])) as Record<LanguageCode, { translation: Dict }>;

/** The merged dictionaries of every language (the shell's, its parts' and
 *  every area's). */
export const dictionaries = Object.fromEntries(LANGUAGES.map(({ code }) => [code, resources[code].translation])) as Record<LanguageCode, Dict>;

const ONE_OTHER = {
  select: (n: number) => (n === 1 ? 'one' : 'other'),
  resolvedOptions: () => ({ pluralCategories: ['one', 'other'] }),
};

let listening = false;

export function initI18n() {
  const lng = storedLanguage();
  if (i18next.isInitialized) {
    // Started again (tests): the stored choice still decides.
    void i18next.changeLanguage(lng);
    applyDirection(lng);
    return i18next;
  }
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
  if (!listening) {
    listening = true;
    i18next.on('languageChanged', applyDirection);
  }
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
