// Finds a back-end sentence in the French table of refusals and writes it in
// another language. A French entry is literal pieces between placeholders
// ("Le champ « {{v0}} » est trop long."): a sentence matches when it starts
// with the first piece, ends with the last and holds the others in order,
// each placeholder taking the shortest run that lets the next piece follow.
// No regular expression is built: entries are indexed by their first piece,
// so a sentence is only compared with the entries it starts like, and each
// comparison is a few searches of the sentence.
import { isolatedIn } from '../i18n/bidi';

export type Table = Record<string, string>;

interface Entry {
  key: string;
  /** The literal pieces: one more than the placeholders. */
  pieces: string[];
  /** The placeholders' numbers in the order they stand. */
  order: number[];
  /** How many characters of the sentence its pieces say. */
  literal: number;
}

export interface RefusalIndex {
  exact: Map<string, string>;
  byPrefix: Map<string, Entry[]>;
  /** The lengths of the first pieces, longest first. */
  prefixLengths: number[];
}

/** Longer sentences are shown as sent: no refusal is that long, and none is
 *  worth searching a long text for. */
export const MAX_MATCHED_LENGTH = 2000;
/** How deep a value that is itself a refusal ("Lecture salon : Session
 *  invalide.") is written in the language too. */
const MAX_DEPTH = 2;
const PLACEHOLDER = /\{\{v(\d+)\}\}/g;
// A machine marker at the front of a failure ("__EMAIL_TAKEN__ …") stays as
// it is: the screens read it to find the field the sentence concerns.
const MARKER = /^__[A-Z0-9_]+__ /;
const NUMBER = /^[-+]?\d[\d.,]*$/;

function entryOf(key: string, french: string): Entry {
  const pieces: string[] = [];
  const order: number[] = [];
  let last = 0;
  for (const m of french.matchAll(PLACEHOLDER)) {
    pieces.push(french.slice(last, m.index));
    order.push(Number(m[1]));
    last = m.index + m[0].length;
  }
  pieces.push(french.slice(last));
  return { key, pieces, order, literal: pieces.reduce((n, p) => n + p.length, 0) };
}

export function buildIndex(french: Table): RefusalIndex {
  const exact = new Map<string, string>();
  const byPrefix = new Map<string, Entry[]>();
  for (const [key, text] of Object.entries(french)) {
    const entry = entryOf(key, text);
    if (entry.order.length === 0) {
      exact.set(text, key);
      continue;
    }
    const bucket = byPrefix.get(entry.pieces[0]);
    if (bucket) bucket.push(entry);
    else byPrefix.set(entry.pieces[0], [entry]);
  }
  // Within one first piece, the entry that says the most of the sentence wins.
  for (const bucket of byPrefix.values()) bucket.sort((a, b) => b.literal - a.literal || (a.key < b.key ? -1 : 1));
  const prefixLengths = [...new Set([...byPrefix.keys()].map((p) => p.length))].sort((a, b) => b - a);
  return { exact, byPrefix, prefixLengths };
}

/** The values of the placeholders when `text` reads as `entry`, by number. */
function valuesOf(entry: Entry, text: string): string[] | null {
  const { pieces } = entry;
  const first = pieces[0];
  const last = pieces[pieces.length - 1];
  if (text.length < first.length + last.length || !text.endsWith(last)) return null;
  const end = text.length - last.length;
  const values: string[] = [];
  let at = first.length;
  for (let i = 1; i < pieces.length - 1; i++) {
    const found = text.indexOf(pieces[i], at);
    if (found < 0 || found + pieces[i].length > end) return null;
    values[entry.order[i - 1]] = text.slice(at, found);
    at = found + pieces[i].length;
  }
  values[entry.order[pieces.length - 2]] = text.slice(at, end);
  return values;
}

function find(index: RefusalIndex, text: string): { key: string; values: string[] } | null {
  const key = index.exact.get(text);
  if (key !== undefined) return { key, values: [] };
  for (const length of index.prefixLengths) {
    if (length > text.length) continue;
    for (const entry of index.byPrefix.get(text.slice(0, length)) ?? []) {
      const values = valuesOf(entry, text);
      if (values) return { key: entry.key, values };
    }
  }
  return null;
}

function written(index: RefusalIndex, table: Table, text: string, language: string, depth: number): string | null {
  const found = find(index, text);
  const target = found ? table[found.key] : undefined;
  if (!found || target === undefined) return null;
  return target.replace(PLACEHOLDER, (whole, n: string) => {
    const value = found.values[Number(n)];
    if (value === undefined) return whole;
    // A single word is more likely a name than a sentence of the back end.
    const inner = depth < MAX_DEPTH && /\s/.test(value.trim()) ? written(index, table, value, language, depth + 1) : null;
    const shown = inner ?? value;
    // A number reads the same in either direction.
    return NUMBER.test(shown) ? shown : String(isolatedIn(language, shown));
  });
}

/** `text` in the language of `table`, or `text` itself when the table does
 *  not hold it (or it is too long to be one of them). */
export function translateRefusal(index: RefusalIndex, table: Table, text: string, language: string): string {
  if (text.length > MAX_MATCHED_LENGTH) return text;
  const marker = MARKER.exec(text)?.[0] ?? '';
  const rest = text.slice(marker.length);
  const out = written(index, table, rest, language, 0);
  return out === null ? text : marker + out;
}
