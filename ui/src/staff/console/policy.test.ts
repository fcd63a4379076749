import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_CATEGORIES, checkKeyword, filterCategories, mergeStoredCategories, normalizePolicyText, simulate, usePolicyStore, type PolicyCategory, type PolicyMode } from './policy';

const cat = (id: string, mode: PolicyMode, fr: string[], enabled = true): PolicyCategory => ({
  id, label: id, description: '', enabled, mode, keywords: { fr, en: [], ar: [], es: [], de: [], it: [] },
});

describe('the default catalogue', () => {
  it('holds the fifteen categories in order, with their modes and states', () => {
    expect(DEFAULT_CATEGORIES.map((c) => `${c.id}:${c.mode}:${c.enabled ? 'on' : 'off'}`)).toEqual([
      'adult-content:block:on', 'gambling:block:on', 'skin-betting:block:on', 'alcohol:queue:on', 'tobacco-drugs:block:on',
      'interest-finance:queue:on', 'crypto-speculation:queue:on', 'dating-services:block:on', 'relationship-promotion:queue:off',
      'occult-esoteric:block:on', 'hate-speech:block:on', 'graphic-violence:block:on', 'weapons-promotion:queue:on',
      'non-halal-promotion:allow:off', 'illegal-content:block:on',
    ]);
    const byId = Object.fromEntries(DEFAULT_CATEGORIES.map((c) => [c.id, c]));
    expect(Object.values(byId['relationship-promotion'].keywords).flat()).toEqual([]);
    expect(Object.entries(byId['non-halal-promotion'].keywords).filter(([, k]) => k.length).map(([l]) => l)).toEqual(['fr', 'en']);
  });
});

describe('stored categories over the defaults', () => {
  it.each([
    ['no store', null],
    ['not a list', { a: 1 }],
    ['an empty list', []],
  ])('%s yields the defaults', (_name, stored) => {
    expect(mergeStoredCategories(stored)).toEqual(DEFAULT_CATEGORIES);
  });

  it('takes state, mode and per-language keywords by id, and drops unknown ids', () => {
    const merged = mergeStoredCategories([
      { id: 'alcohol', enabled: false, mode: 'block', keywords: { fr: ['apéro'] }, label: 'renamed' },
      { id: 'gambling', mode: 'forbid' },
      { id: 'not-a-default', enabled: true },
    ]);
    expect(merged).toHaveLength(15);
    const alcohol = merged.find((c) => c.id === 'alcohol')!;
    const original = DEFAULT_CATEGORIES.find((c) => c.id === 'alcohol')!;
    expect(alcohol).toMatchObject({ enabled: false, mode: 'block', label: original.label });
    expect(alcohol.keywords.fr).toEqual(['apéro']);
    expect(alcohol.keywords.en).toEqual(original.keywords.en);
    expect(merged.find((c) => c.id === 'gambling')!.mode).toBe('block');
    expect(merged.some((c) => c.id === 'not-a-default')).toBe(false);
  });
});

describe('the simulator', () => {
  it.each([
    ['Élan ÉPATANT!', 'elan epatant '],
    ["l'œuvre—ça", 'l œuvre ca'],
    ['Ñandú', 'nandu'],
  ])('normalises %j to %j', (text, normalised) => {
    expect(normalizePolicyText(text)).toBe(normalised);
  });

  it.each([
    ['a one-letter keyword never matches', [cat('c', 'block', ['a'])], 'a a a', 'allowed', []],
    ['two letters do', [cat('c', 'block', ['ab'])], 'xaby', 'blocked', ['c']],
    ['an accented text matches a plain keyword', [cat('c', 'queue', ['casino'])], 'Le CASÍNO du coin', 'queue', ['c']],
    ['a plain text matches an accented keyword', [cat('c', 'queue', ['bière'])], 'une biere fraîche', 'queue', ['c']],
    ['punctuation in the keyword reads as a space', [cat('c', 'queue', ['skin-bet'])], 'skin bet ici', 'queue', ['c']],
    ['block wins over queue', [cat('q', 'queue', ['alcool']), cat('b', 'block', ['casino'])], 'alcool au casino', 'blocked', ['q', 'b']],
    ['allow only is allowed, yet listed', [cat('a', 'allow', ['porc'])], 'du porc', 'allowed', ['a']],
    ['a disabled category is ignored', [cat('b', 'block', ['casino'], false)], 'casino', 'allowed', []],
  ])('%s', (_name, categories, text, decision, ids) => {
    const r = simulate(categories, text);
    expect(r.decision).toBe(decision);
    expect(r.matches.map((m) => m.id)).toEqual(ids);
  });

  it('lists the matched keywords and languages', () => {
    const c = { ...cat('c', 'block', ['casino']), keywords: { fr: ['casino'], en: ['casino', 'bet now'], ar: [], es: [], de: [], it: [] } };
    expect(simulate([c], 'Casino: bet now!').matches[0]).toEqual({ id: 'c', label: 'c', mode: 'block', keywords: ['casino', 'bet now'], langs: ['fr', 'en'] });
  });
});

describe('keyword editing and the store', () => {
  beforeEach(() => {
    localStorage.clear();
    usePolicyStore.getState().actions.restoreDefaults();
  });

  it.each([
    ['  Apéro ', { ok: true, keyword: 'apéro' }],
    ['   ', { ok: false, reason: 'empty' }],
    ['BIÈRE', { ok: false, reason: 'duplicate' }],
  ])('keyword %j: %j', (raw, result) => {
    expect(checkKeyword(['bière'], raw)).toEqual(result);
  });

  it('adds sorted, refuses a duplicate, removes the exact keyword and stores only categories', () => {
    const a = usePolicyStore.getState().actions;
    expect(a.addKeyword('alcohol', 'fr', 'Apéritif').ok).toBe(true);
    expect(a.addKeyword('alcohol', 'fr', 'apéritif')).toEqual({ ok: false, reason: 'duplicate' });
    const fr = () => usePolicyStore.getState().categories.find((c) => c.id === 'alcohol')!.keywords.fr;
    expect(fr()).toEqual([...fr()].sort((x, y) => x.localeCompare(y)));
    a.removeKeyword('alcohol', 'fr', 'apéri');
    expect(fr()).toContain('apéritif');
    a.removeKeyword('alcohol', 'fr', 'apéritif');
    expect(fr()).not.toContain('apéritif');
    a.run('casino');
    expect(Object.keys(JSON.parse(localStorage.getItem('qu3nzo.contentpolicy')!).state)).toEqual(['categories']);
  });

  it('counts each run by decision, and restoring the defaults resets the counters', () => {
    const a = usePolicyStore.getState().actions;
    a.run('rien à signaler');
    a.run('un casino en ligne');
    a.run('une bière');
    expect(usePolicyStore.getState()).toMatchObject({ scanCount: 3, decisionStats: { allowed: 1, queue: 1, blocked: 1 } });
    a.setMode('alcohol', 'block');
    a.restoreDefaults();
    expect(usePolicyStore.getState()).toMatchObject({ scanCount: 0, decisionStats: { allowed: 0, queue: 0, blocked: 0 } });
    expect(usePolicyStore.getState().categories).toEqual(DEFAULT_CATEGORIES);
  });

  it('filters by state and searches label and description', () => {
    const all = usePolicyStore.getState().categories;
    expect(filterCategories(all, 'inactive', '').map((c) => c.id)).toEqual(['relationship-promotion', 'non-halal-promotion']);
    expect(filterCategories(all, 'all', 'CASINOS').map((c) => c.id)).toEqual(['gambling']);
    expect(filterCategories(all, 'active', 'relations')).toEqual([]);
  });
});
