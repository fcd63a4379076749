// Every text the screens look up has an English entry, and every French
// dictionary (the shell's, its parts' and each area's) has its English twin:
// a key missing from English fails here rather than showing French in an
// English interface.
import { describe, expect, it } from 'vitest';
import { dictionaries } from './index';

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

const has = (dict: Dict, key: string) => {
  const found = (k: string) => {
    let node: string | Dict | undefined = dict;
    for (const part of k.split('.')) node = node && typeof node === 'object' ? node[part] : undefined;
    return typeof node === 'string';
  };
  return found(key) || found(`${key}_other`);
};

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
