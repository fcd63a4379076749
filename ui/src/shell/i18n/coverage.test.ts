// Every text the screens look up has an English entry, and every French
// dictionary (the shell's, its parts' and each area's) has its English twin:
// a key missing from English fails here rather than showing French in an
// English interface. The nine other languages carry every French key, with
// the same placeholders and markup tags and no key of their own. Every
// dictionary of the source tree is a folder of one file per language that the
// loader reads, no key is given by two folders, and a French text written as
// the default of a `t('key', '…')` call is the French dictionary's text for
// that key.
import { describe, expect, it } from 'vitest';
import { dictionaryLanguage } from './dictionaryJson';
import { dictionaries, DICTIONARY_FOLDERS, LANGUAGES } from './index';

const { fr, en } = dictionaries;

type Dict = { [key: string]: string | Dict };
const leaves = (o: Dict, p = ''): string[] =>
  Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? leaves(v, `${p}${k}.`) : [`${p}${k}`]));

const sources = import.meta.glob<string>(['../../**/*.{ts,tsx}', '!../../**/*.test.{ts,tsx}', '!../../generated/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

/** Keys written out in full in `t('…')` calls (keys built at run time are
 *  covered by the dictionary comparison). */
function lookedUpKeys(): { key: string; file: string }[] {
  const out: { key: string; file: string }[] = [];
  const call = /(?<![\w.])tr?\(\s*['"]([A-Za-z][\w-]*(?:\.[\w-]+)+)['"]/g;
  for (const [file, text] of Object.entries(sources)) {
    for (const m of text.matchAll(call)) out.push({ key: m[1], file: file.replace(/^(\.\.\/)+/, '') });
  }
  return out;
}

const leafAt = (dict: Dict, key: string): string | Dict | undefined => {
  let node: string | Dict | undefined = dict;
  for (const part of key.split('.')) node = node && typeof node === 'object' ? node[part] : undefined;
  return node;
};
const has = (dict: Dict, key: string) => typeof leafAt(dict, key) === 'string' || typeof leafAt(dict, `${key}_other`) === 'string';

describe('English dictionary', () => {
  it('has every key of the French one', () => {
    const missing = leaves(fr as Dict).filter((k) => !has(en as Dict, k.replace(/_(one|other)$/, '')));
    expect(missing).toEqual([]);
  });

  it('has every key the screens look up', () => {
    const keys = lookedUpKeys();
    expect(keys.length).toBeGreaterThan(100);
    const missing = keys.filter(({ key }) => !has(en as Dict, key)).map(({ key, file }) => `${key} (${file})`);
    expect([...new Set(missing)].sort()).toEqual([]);
  });
});

const placeholders = (s: string) => [...s.matchAll(/\{\{\s*([^}]+?)\s*\}\}/g)].map((m) => m[1]).sort();
// Markup tags only (those closed or self-closing): "<pseudo>" in a usage line
// is text to translate.
const markup = (s: string) => {
  const closed = new Set([...s.matchAll(/<\/([a-zA-Z][\w-]*)>|<([a-zA-Z][\w-]*)\s*\/>/g)].map((m) => m[1] ?? m[2]));
  return [...s.matchAll(/<\/?([a-zA-Z][\w-]*)\s*\/?>/g)].filter((m) => closed.has(m[1])).map((m) => m[0].replace(/\s+/g, '')).sort();
};
const others = LANGUAGES.map((l) => l.code).filter((c) => c !== 'fr' && c !== 'en');

/** A string literal of the source as its text (the escapes the code uses). */
const unquote = (body: string) =>
  body.replace(/\\(u\{?([0-9a-fA-F]+)\}?|n|t|.)/g, (_m, what: string, hex?: string) => (hex ? String.fromCodePoint(parseInt(hex, 16)) : what === 'n' ? '\n' : what === 't' ? '\t' : what));

/** `t('key', 'French')` and `tr('key', "French")` calls written out in full. */
function writtenDefaults(): { key: string; french: string; file: string }[] {
  const out: { key: string; french: string; file: string }[] = [];
  const call = /(?<![\w.])tr?\(\s*(['"])([A-Za-z][\w-]*(?:\.[\w-]+)+)\1\s*,\s*(?:(')((?:\\.|[^'\\])*)'|(")((?:\\.|[^"\\])*)")\s*[,)]/g;
  for (const [file, text] of Object.entries(sources)) {
    for (const m of text.matchAll(call)) out.push({ key: m[2], french: unquote(m[4] ?? m[6] ?? ''), file: file.replace(/^(\.\.\/)+/, '') });
  }
  return out;
}

// Every file of the dictionary folders, and any dictionary still written the
// old way (every language side by side in a texts.ts), by path under src/.
const textFiles = import.meta.glob<Record<string, unknown>>(['./**/texts.ts', './**/texts/**/*.ts', './staff/console/text/**/*.ts'], { eager: true, base: '../..' });
const pathOf = (key: string) => key.replace(/^\.\//, '');
const codes = LANGUAGES.map((l) => l.code as string);
const languageFiles = Object.entries(textFiles)
  .map(([key, mod]) => ({ path: pathOf(key), mod }))
  .filter(({ path }) => codes.includes(path.slice(path.lastIndexOf('/') + 1, -'.ts'.length)));
const folderOf = (path: string) => path.slice(0, path.lastIndexOf('/'));
const languageOf = (path: string) => path.slice(path.lastIndexOf('/') + 1, -'.ts'.length);

describe('dictionary files', () => {
  it('are one file per language, in folders the loader reads', () => {
    const wrong = Object.keys(textFiles)
      .map(pathOf)
      .filter((p) => !/\.test\.tsx?$/.test(p))
      .flatMap((p) => {
        if (p.endsWith('/texts.ts')) return [`${p}: every language in one file (split it: node ui/scripts/split-dictionary.mjs ui/src/${p})`];
        const name = p.slice(p.lastIndexOf('/') + 1);
        if (name === 'index.ts') return [];
        if (!codes.includes(name.slice(0, -'.ts'.length))) return [`${p}: not named by a language`];
        if (!DICTIONARY_FOLDERS.includes(folderOf(p))) return [`${p}: a folder the loader does not read`];
        // The build's JSON rewriting knows it too.
        return dictionaryLanguage(`/ui/src/${p}`) === languageOf(p) ? [] : [`${p}: not a language file to the build`];
      });
    expect(wrong).toEqual([]);
  });

  it('give every language of each folder and that language alone', () => {
    const wrong: string[] = [];
    for (const folder of DICTIONARY_FOLDERS) {
      const here = new Set(languageFiles.filter(({ path }) => folderOf(path) === folder).map(({ path }) => languageOf(path)));
      for (const code of codes) if (!here.has(code)) wrong.push(`${folder}: no ${code}.ts`);
    }
    for (const { path, mod } of languageFiles) if (Object.keys(mod).join() !== languageOf(path)) wrong.push(`${path} exports ${Object.keys(mod).join(', ')}`);
    expect(wrong).toEqual([]);
  });

  it('give each French key once', () => {
    const owner = new Map<string, string>();
    const twice: string[] = [];
    for (const { path, mod } of languageFiles) {
      if (languageOf(path) !== 'fr') continue;
      for (const key of leaves(mod.fr as Dict)) {
        const first = owner.get(key);
        if (first && first !== path) twice.push(`${key}: ${first} and ${path}`);
        else owner.set(key, path);
      }
    }
    expect(owner.size).toBeGreaterThan(1000);
    expect(twice).toEqual([]);
  });

  it('hold the sections of the keys the screens build at run time', () => {
    // `t(\`tierhub.tiers.${tier}\`, …)`: the part before the value names a section of the dictionary.
    const built = /(?<![\w.])tr?\(\s*`([A-Za-z][\w-]*(?:\.[\w-]+)*)\.\$\{/g;
    const missing: string[] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const m of text.matchAll(built)) if (typeof leafAt(en as Dict, m[1]) !== 'object') missing.push(`${m[1]} (${file.replace(/^(\.\.\/)+/, '')})`);
    }
    expect([...new Set(missing)]).toEqual([]);
  });

  it('hold the French text each screen writes as its default', () => {
    const written = writtenDefaults();
    expect(written.length).toBeGreaterThan(1000);
    const differ = written.filter(({ key, french }) => {
      const text = leafAt(fr as Dict, key);
      return typeof text === 'string' && text !== french;
    });
    expect(differ.map(({ key, french, file }) => `${key} (${file}): ${french} ≠ ${String(leafAt(fr as Dict, key))}`)).toEqual([]);
  });
});

describe.each(others)('%s dictionary', (code) => {
  const dict = dictionaries[code] as Dict;
  const frKeys = leaves(fr as Dict);

  it('has a text for every French key', () => {
    const missing = frKeys.filter((k) => {
      const v = leafAt(dict, k);
      return typeof v !== 'string' || (!v.trim() && !!(leafAt(fr as Dict, k) as string).trim());
    });
    expect({ missing: missing.length, first: missing.slice(0, 20) }).toEqual({ missing: 0, first: [] });
  });

  it('keeps the placeholders and markup tags of the French texts', () => {
    const differ = frKeys.flatMap((k) => {
      const source = leafAt(fr as Dict, k) as string;
      const text = leafAt(dict, k);
      if (typeof text !== 'string') return [];
      const same = placeholders(text).join() === placeholders(source).join() && markup(text).join() === markup(source).join();
      return same ? [] : [`${k}: ${text}`];
    });
    expect(differ).toEqual([]);
  });

  it('has no key the French dictionary lacks', () => {
    const frSet = new Set(frKeys);
    expect(leaves(dict).filter((k) => !frSet.has(k))).toEqual([]);
  });
});

// A shortcut hint names the keys as they are printed on the keyboards of that
// language's users: the French names (Entrée, Maj, Suppr, Échap) belong to
// the French texts alone.
describe.each(['en' as const, ...others])('%s dictionary', (code) => {
  it('names no key in French', () => {
    const dict = dictionaries[code] as Dict;
    const french = /(?:^|[\s(+（])(?:Entrée|Maj|Suppr|Échap|Retour arrière)(?=$|[\s)+،,.·）])/;
    expect(leaves(dict).filter((k) => french.test(String(leafAt(dict, k)))).map((k) => `${k}: ${String(leafAt(dict, k))}`)).toEqual([]);
  });
});
