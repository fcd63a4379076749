import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { dictionaryAsJson, dictionaryLanguage } from './dictionaryJson';
import { readStored, type Dict } from './stored';

const evaluate = (body: string, out: Record<string, unknown>) => runInNewContext(body, { __out: out }, { timeout: 2000 });
const load = (code: string) => {
  const out: Record<string, unknown> = {};
  runInNewContext(code.replace(/^export const (\w+) =/gm, '__out.$1 ='), { __out: out, JSON });
  return out;
};

describe('dictionaryAsJson', () => {
  it('rewrites exported constants of plain data into JSON.parse of the same values', () => {
    const code = "export const fr = { a: 'Salut « toi », import et export', b: { c: 'l\\'un', n: 2, list: ['x', \"y\\u2028\"] } };\nexport const en = { a: 'Hi' };\n";
    const out = dictionaryAsJson(code, evaluate);
    expect(out).toMatch(/^export const fr = \/\* @__PURE__ \*\/ JSON\.parse\("/);
    expect(load(out!)).toEqual(load(code));
  });

  it('takes texts keyed "import" or "export" at the start of a line for texts', () => {
    const code = "export const fr = {\n  import: 'Importer',\n  export: 'Exporter',\n};\n";
    const out = dictionaryAsJson(code, evaluate);
    expect(out).not.toBeNull();
    expect(load(out!)).toEqual({ fr: { import: 'Importer', export: 'Exporter' } });
  });

  it('keeps the deferred languages as JSON text, without the keys when they are the French ones', () => {
    const code = [
      "export const fr = { a: 'Salut', b: { c: 'Un', list: ['x', 'y'], n: 2, none: null }, d: { '2': 'deux', '1': 'un' } };",
      "export const en = { a: 'Hi \"you\"', b: { c: 'One', list: ['x'], n: 3, none: null }, d: { '2': 'two', '1': 'one' } };",
      "export const de = { b: { c: 'Eins' }, a: 'Hallo' };",
      "export const ar = { a: 'مرحبا', b: { c: 'واحد', list: [], n: 1, none: null }, d: { '1': 'واحد', '2': 'اثنان' } };",
    ].join('\n');
    const out = dictionaryAsJson(code, evaluate, (name) => name !== 'fr');
    expect(out).toContain('export const fr = /* @__PURE__ */ JSON.parse(');
    const loaded = load(out!);
    const source = load(code);
    expect(loaded.fr).toEqual(source.fr);
    for (const lang of ['en', 'de', 'ar']) {
      expect(typeof loaded[lang], lang).toBe('string');
      const dict = readStored(loaded[lang] as string, loaded.fr as Dict);
      expect(dict, lang).toEqual(source[lang]);
      expect(JSON.stringify(dict), lang).toBe(JSON.stringify(source[lang]));
    }
    // The same keys in the same order go as the texts alone; other orders keep their keys.
    expect(JSON.parse(loaded.en as string)).toEqual(['Hi "you"', 'One', ['x'], 3, null, 'one', 'two']);
    expect(JSON.parse(loaded.de as string)).toEqual({ b: { c: 'Eins' }, a: 'Hallo' });
    expect(() => readStored('["a"]', { a: 'x', b: 'y' })).toThrow();
    expect(() => readStored('["a"]', undefined)).toThrow();
  });

  it('sets a language file alone against its folder\'s French dictionary', () => {
    const french = { a: 'Salut', b: { c: 'Un' } };
    const deferred = (name: string) => name !== 'fr';
    const cases: [string, string, unknown, unknown][] = [
      ['the same keys: the texts alone', "export const en = { a: 'Hi', b: { c: 'One' } };", french, ['Hi', 'One']],
      ['other keys: the keys kept', "export const en = { b: { c: 'One' }, a: 'Hi' };", french, { b: { c: 'One' }, a: 'Hi' }],
      ['no French to set against: the keys kept', "export const en = { a: 'Hi', b: { c: 'One' } };", undefined, { a: 'Hi', b: { c: 'One' } }],
    ];
    for (const [what, code, shape, stored] of cases) {
      const loaded = load(dictionaryAsJson(code, evaluate, deferred, shape)!);
      expect(JSON.parse(loaded.en as string), what).toEqual(stored);
      expect(JSON.stringify(readStored(loaded.en as string, shape as Dict | undefined)), what).toBe(JSON.stringify(load(code).en));
    }
  });

  it('knows the language files by their path', () => {
    const cases: [string, string | null][] = [
      ['/ui/src/social/texts/en.ts', 'en'],
      ['/ui/src/groups/voice/texts/fr.ts', 'fr'],
      ['/ui/src/shell/i18n/texts/ar.ts', 'ar'],
      ['/ui/src/shell/i18n/texts/kit/ko.ts', 'ko'],
      ['/ui/src/staff/console/text/users/ru.ts', 'ru'],
      ['/ui/src/social/texts/index.ts', null],
      ['/ui/src/social/texts/nl.ts', null],
      ['/ui/src/social/texts.ts', null],
      ['/ui/src/shell/i18n/tr.ts', null],
      ['/ui/src/social/stores/dm.ts', null],
    ];
    for (const [path, code] of cases) expect(dictionaryLanguage(path), path).toBe(code);
  });

  it('leaves modules that are more than data', () => {
    for (const code of [
      "import { x } from './x';\nexport const fr = { a: x };",
      "import './x';\nexport const fr = { a: 'b' };",
      "export const fr = { a: 'b' };\nexport { fr as en };",
      'export const fr = { a: () => 1 };',
      "export function t() { return 1; }\nexport const fr = { a: 'b' };",
      'export const fr = { a: undefined };',
      "export const fr = { a: 'b' };\nexport default fr;",
      'export const fr = { a: new Date(0) };',
      'export const fr = { a: NaN };',
      'export const fr = missing;',
      '',
    ])
      expect(dictionaryAsJson(code, evaluate), code).toBeNull();
  });
});
