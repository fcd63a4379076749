// Country names for ISO 3166 two-letter codes, in the interface's language,
// from the web view's own region names. A text that is not such a code is
// shown as it came.
import i18next from 'i18next';

const byLanguage = new Map<string, Intl.DisplayNames | null>();

function regionNames(language: string): Intl.DisplayNames | null {
  if (!byLanguage.has(language)) {
    let names: Intl.DisplayNames | null = null;
    try {
      names = new Intl.DisplayNames([language], { type: 'region', fallback: 'none' });
    } catch {
      names = null;
    }
    byLanguage.set(language, names);
  }
  return byLanguage.get(language) ?? null;
}

export function countryName(code: string, language: string = i18next.language || 'fr'): string {
  const upper = code.trim().toUpperCase();
  if (!/^[A-Z]{2}$/.test(upper)) return code;
  return regionNames(language)?.of(upper) ?? code;
}
