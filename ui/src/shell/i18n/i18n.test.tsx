import { render } from '@testing-library/react';
import { Trans } from 'react-i18next';
import { describe, expect, it, vi, beforeEach } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function boot(stored?: string) {
  if (stored !== undefined) localStorage.setItem('quenzo-lang', stored);
  const mod = await import('.');
  const i18n = mod.initI18n();
  return { mod, i18n };
}

describe('interface language', () => {
  it.each([
    ['ar', 'ar', 'rtl'],
    ['en', 'en', 'ltr'],
    ['nl', 'fr', 'ltr'],
    [undefined, 'fr', 'ltr'],
  ])('stored %s starts in %s (%s)', async (stored, lang, dir) => {
    const { i18n } = await boot(stored);
    expect(i18n.language).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
    expect(document.documentElement.lang).toBe(lang);
  });

  it('switches direction and stores supported languages only', async () => {
    const { mod, i18n } = await boot('ar');
    mod.setInterfaceLanguage('en');
    expect(i18n.language).toBe('en');
    expect(document.documentElement.dir).toBe('ltr');
    expect(localStorage.getItem('quenzo-lang')).toBe('en');
    mod.setInterfaceLanguage(' de ');
    expect(localStorage.getItem('quenzo-lang')).toBe('de');
    mod.setInterfaceLanguage('xx');
    expect(i18n.language).toBe('de');
  });
});

describe('lookups', () => {
  it('answers the language\'s own text, falls back to French, then to the default text', async () => {
    const { mod, i18n } = await boot('ja');
    const ja = (mod.dictionaries.ja as { login: { submit: string } }).login.submit;
    expect(ja).not.toBe('Se connecter');
    expect(i18n.t('login.submit')).toBe(ja);
    i18n.addResource('fr', 'translation', 'onlyFrench.text', 'Seulement en français');
    expect(i18n.t('onlyFrench.text')).toBe('Seulement en français');
    expect(i18n.t('nowhere.key', 'Texte par défaut')).toBe('Texte par défaut');
  });

  it.each(['fr', 'en', 'ar', 'ru', 'ja'])('uses _one for 1 and _other for 0 and 2 in %s', async (lang) => {
    const { mod, i18n } = await boot(lang);
    const forms = (mod.dictionaries[lang as 'fr'] as { common: Record<string, string> }).common;
    const form = (n: number) => i18n.t('common.memberCount', { count: n });
    const of = (text: string, n: number) => text.replace('{{count}}', String(n));
    expect([form(1), form(0), form(2)]).toEqual([of(forms.memberCount_one, 1), of(forms.memberCount_other, 0), of(forms.memberCount_other, 2)]);
    if (lang === 'fr') expect([form(1), form(2)]).toEqual(['1 membre', '2 membres']);
    if (lang === 'en') expect([form(1), form(2)]).toEqual(['1 member', '2 members']);
  });

  it('renders markup tags as elements and does not escape twice', async () => {
    const { i18n } = await boot('fr');
    const { container } = render(<Trans i18n={i18n} i18nKey="common.welcomeBack" values={{ name: 'Nyx & co' }} components={{ b: <b /> }} />);
    expect(container.querySelector('b')?.textContent).toBe('Nyx & co');
    expect(container.textContent).toBe('Bon retour, Nyx & co !');
  });

  it('keeps the shell\'s own texts complete in every language', async () => {
    const { fr } = await import('./texts/fr');
    const { LANGUAGES } = await import('.');
    const keys = (o: object, p = ''): string[] =>
      Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? keys(v, `${p}${k}.`) : [`${p}${k}`]));
    const bases = import.meta.glob<Record<string, object>>(['./texts/??.ts'], { eager: true });
    for (const { code } of LANGUAGES.filter((l) => l.code !== 'fr')) {
      expect(keys(bases[`./texts/${code}.ts`][code]).sort(), code).toEqual(keys(fr).sort());
    }
  });
});
