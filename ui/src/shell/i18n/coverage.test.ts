// Every text the screens look up has an English entry, and every French
// dictionary (the shell's, its parts' and each area's) has its English twin:
// a key missing from English fails here rather than showing French in an
// English interface. The nine other languages carry every French key, with
// the same placeholders and markup tags and no key of their own. Every
// dictionary file of the source tree is one the loader reads, no key is
// given by two files, and a French text written as the default of a
// `t('key', '…')` call is the French dictionary's text for that key.
import { describe, expect, it } from 'vitest';
import { dictionaries, LANGUAGES } from './index';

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

// The dictionary files, by the path the loader would give them.
const textFiles = import.meta.glob<Record<string, Dict>>(['../../**/texts.ts', '../../staff/console/text/*.ts', '!../../**/*.test.ts'], { eager: true });

describe('dictionary files', () => {
  it('are all read by the loader', () => {
    // The loader reads <area>/texts.ts and <area>/<part>/texts.ts (the
    // shell's own folders come as ../<part>/); the staff console gathers its
    // ./text/ files into its own texts.ts.
    const read = /^(?:\.\.\/\.\.\/[\w-]+\/(?:[\w-]+\/)?|\.\.\/(?:[\w-]+\/)?)texts\.ts$/;
    const unread = Object.keys(textFiles).filter((p) => !read.test(p) && !p.startsWith('../../staff/console/text/'));
    expect(unread).toEqual([]);
  });

  it('give each French key once', () => {
    const owner = new Map<string, string>();
    const twice: string[] = [];
    for (const [file, mod] of Object.entries(textFiles)) {
      if (file === '../../staff/console/texts.ts' || !mod.fr) continue;
      for (const key of leaves(mod.fr)) {
        const first = owner.get(key);
        if (first && first !== file) twice.push(`${key}: ${first} and ${file}`);
        else owner.set(key, file);
      }
    }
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
