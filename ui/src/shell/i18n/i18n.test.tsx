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
  it('falls back to French, then to the default text', async () => {
    const { i18n } = await boot('ja');
    expect(i18n.t('login.submit')).toBe('Se connecter');
    expect(i18n.t('nowhere.key', 'Texte par défaut')).toBe('Texte par défaut');
  });

  it.each(['fr', 'en', 'ar', 'ru', 'ja'])('uses _one for 1 and _other for 0 and 2 in %s', async (lang) => {
    const { i18n } = await boot(lang);
    const form = (n: number) => i18n.t('common.memberCount', { count: n });
    const one = lang === 'en' ? '1 member' : '1 membre';
    const other = (n: number) => (lang === 'en' ? `${n} members` : `${n} membres`);
    expect([form(1), form(0), form(2)]).toEqual([one, other(0), other(2)]);
  });

  it('renders markup tags as elements and does not escape twice', async () => {
    const { i18n } = await boot('fr');
    const { container } = render(<Trans i18n={i18n} i18nKey="common.welcomeBack" values={{ name: 'Nyx & co' }} components={{ b: <b /> }} />);
    expect(container.querySelector('b')?.textContent).toBe('Nyx & co');
    expect(container.textContent).toBe('Bon retour, Nyx & co !');
  });

  it('keeps English complete for every French key', async () => {
    const { fr } = await import('./fr');
    const { en } = await import('./en');
    const keys = (o: object, p = ''): string[] =>
      Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? keys(v, `${p}${k}.`) : [`${p}${k}`]));
    expect(keys(en).sort()).toEqual(keys(fr).sort());
  });
});
