// How a language file hands its dictionary: the dictionary itself; in the
// built page, for a language other than French, its JSON text (an object, or
// the array of its texts in the order of the keys of the folder's French
// dictionary when both have the same keys in the same order, see
// dictionaryJson.ts). The loader reads it the first time the language is
// needed.
export type Dict = { [key: string]: string | Dict };
export type Stored = Dict | string;

const isDict = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The language's dictionary; `french` is the same folder's French one. */
export function readStored(stored: Stored | undefined, french: Dict | undefined): Dict | undefined {
  if (typeof stored !== 'string') return stored;
  const parsed = JSON.parse(stored) as unknown;
  if (!Array.isArray(parsed)) return parsed as Dict;
  if (!french) throw new Error('dictionary texts without their French keys');
  return withTexts(french, parsed);
}

/** The texts of `dict`, depth first in key order (a list counts as one text). */
export function textsOf(dict: Dict): unknown[] {
  const out: unknown[] = [];
  const walk = (d: Record<string, unknown>) => {
    for (const v of Object.values(d)) {
      if (isDict(v)) walk(v);
      else out.push(v);
    }
  };
  walk(dict);
  return out;
}

/** Whether `a` and `b` have the same keys, nested the same way, in the same order. */
export function sameKeys(a: unknown, b: unknown): boolean {
  if (!isDict(a) || !isDict(b)) return isDict(a) === isDict(b);
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k, i) => k === kb[i] && sameKeys(a[k], b[k]));
}

/** The keys of `shape` holding `texts` in order. */
function withTexts(shape: Dict, texts: unknown[]): Dict {
  let next = 0;
  const walk = (d: Record<string, unknown>): Dict => {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(d)) out[k] = isDict(v) ? walk(v) : texts[next++];
    return out as Dict;
  };
  const dict = walk(shape);
  if (next !== texts.length) throw new Error('dictionary texts do not match their French keys');
  return dict;
}
