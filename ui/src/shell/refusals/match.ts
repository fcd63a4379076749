// Finds a back-end sentence in the French table of refusals and writes it in
// another language. A French entry is literal pieces between placeholders
// ("Le champ « {{v0}} » est trop long."): a sentence matches when it starts
// with the first piece, ends with the last and holds the others in order,
// each placeholder taking the shortest run that lets the next piece follow.
// No regular expression is built: entries are indexed by their first piece,
// so a sentence is only compared with the entries it starts like, and each
// comparison is a few searches of the sentence.
//
// A value is shown as the user or the server wrote it: never written in the
// language (a slug that reads like a refusal stays the slug), its direction
// controls taken out so that it cannot reorder the sentence around it. The
// one value written in the language is the cause after a step's label
// ("Erreur création du compte : Session invalide."), which is the back end's
// own sentence. A sentence that reads as an entry in two ways (a value holds
// a piece that follows it) is shown as sent rather than cut at a guess,
// which would put the rest of a French sentence into a translated one.
import { isolatedIn } from '../i18n/bidi';

export type Table = Record<string, string>;

const encoder = new TextEncoder();

/** The key of a refusal in the tables: "r" and the FNV-1a 32-bit hash of the
 *  UTF-8 text as it stands in the back end's source, in 8 lower-case hex
 *  digits (as src/core/errors.hpp and scripts/refusal-texts write it). */
export function refusalKey(text: string): string {
  let h = 0x811c9dc5;
  for (const byte of encoder.encode(text)) h = Math.imul(h ^ byte, 0x01000193) >>> 0;
  return `r${h.toString(16).padStart(8, '0')}`;
}

interface Entry {
  key: string;
  /** The literal pieces: one more than the placeholders. */
  pieces: string[];
  /** The placeholders' numbers in the order they stand. */
  order: number[];
  /** How many characters of the sentence its pieces say. */
  literal: number;
  /** A step's label followed by its cause ("… : {{v0}}"): the cause is the
   *  back end's own sentence. */
  cause: boolean;
}

export interface RefusalIndex {
  exact: Map<string, string>;
  byPrefix: Map<string, Entry[]>;
  byKey: Map<string, Entry>;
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
// The embeddings, overrides and isolates (and their ends): inside a value
// they would close the isolate around it early, or turn the rest of the line.
const DIRECTION_CONTROLS = /[\u202a-\u202e\u2066-\u2069]/g;
const CAUSE_LABEL = /(?: : |: | — )$/;

/** A value without the controls that would change the direction of what
 *  stands around it. */
export const withoutDirectionControls = (value: string) => value.replace(DIRECTION_CONTROLS, '');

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
  const cause = order.length === 1 && pieces[1] === '' && CAUSE_LABEL.test(pieces[0]);
  return { key, pieces, order, literal: pieces.reduce((n, p) => n + p.length, 0), cause };
}

export function buildIndex(french: Table): RefusalIndex {
  const exact = new Map<string, string>();
  const byPrefix = new Map<string, Entry[]>();
  const byKey = new Map<string, Entry>();
  for (const [key, text] of Object.entries(french)) {
    const entry = entryOf(key, text);
    byKey.set(key, entry);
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
  return { exact, byPrefix, byKey, prefixLengths };
}

/** Where the middle pieces stand when each placeholder takes the shortest
 *  run (`shortest`) or the longest one, or null when `text` does not read
 *  as `entry`. */
function cuts(entry: Entry, text: string, shortest: boolean): number[] | null {
  const { pieces } = entry;
  const first = pieces[0];
  const last = pieces[pieces.length - 1];
  if (text.length < first.length + last.length || !text.startsWith(first) || !text.endsWith(last)) return null;
  const start = first.length;
  const end = text.length - last.length;
  const at: number[] = [];
  if (shortest) {
    let from = start;
    for (let i = 1; i < pieces.length - 1; i++) {
      const found = text.indexOf(pieces[i], from);
      if (found < 0 || found + pieces[i].length > end) return null;
      at.push(found);
      from = found + pieces[i].length;
    }
  } else {
    let to = end;
    for (let i = pieces.length - 2; i >= 1; i--) {
      const found = to - pieces[i].length < start ? -1 : text.lastIndexOf(pieces[i], to - pieces[i].length);
      if (found < start) return null;
      at.unshift(found);
      to = found;
    }
  }
  return at;
}

/** The values of the placeholders when `text` reads as `entry` in one way
 *  only, by number; null when it does not read as `entry` (or reads as it in
 *  several ways: some value holds the piece after it). */
function valuesOf(entry: Entry, text: string): string[] | null {
  const early = cuts(entry, text, true);
  if (!early) return null;
  if (early.length > 0 && cuts(entry, text, false)?.join() !== early.join()) return null;
  const { pieces } = entry;
  const values: string[] = [];
  let from = pieces[0].length;
  early.forEach((found, i) => {
    values[entry.order[i]] = text.slice(from, found);
    from = found + pieces[i + 1].length;
  });
  values[entry.order[pieces.length - 2]] = text.slice(from, text.length - pieces[pieces.length - 1].length);
  return values;
}

interface Found {
  entry: Entry | null;
  key: string;
  values: string[];
}

function find(index: RefusalIndex, text: string, key?: string): Found | null {
  // The back end named the text it failed with: that entry is read first
  // (a text the entry does not fit is looked up as any other).
  const named = key === undefined ? undefined : index.byKey.get(key);
  if (named) {
    const values = named.order.length === 0 ? (named.pieces[0] === text ? [] : null) : valuesOf(named, text);
    if (values) return { entry: named, key: named.key, values };
  }
  const exact = index.exact.get(text);
  if (exact !== undefined) return { entry: null, key: exact, values: [] };
  for (const length of index.prefixLengths) {
    if (length > text.length) continue;
    const bucket = index.byPrefix.get(text.slice(0, length)) ?? [];
    for (const entry of bucket) {
      if (!cuts(entry, text, true)) continue;
      // The entry that says the most of the sentence is the one it reads as;
      // read in two ways, it is shown as sent.
      const values = valuesOf(entry, text);
      return values ? { entry, key: entry.key, values } : null;
    }
  }
  return null;
}

function written(index: RefusalIndex, table: Table, text: string, language: string, depth: number, key?: string): string | null {
  const found = find(index, text, key);
  const target = found ? table[found.key] : undefined;
  if (!found || target === undefined) return null;
  const cause = found.entry?.cause ?? false;
  return target.replace(PLACEHOLDER, (whole, n: string) => {
    const sent = found.values[Number(n)];
    if (sent === undefined) return whole;
    const value = withoutDirectionControls(sent);
    // Only a step's cause is the back end's own sentence; a single word is
    // more likely a name than one of them.
    const inner = cause && depth < MAX_DEPTH && /\s/.test(value.trim()) ? written(index, table, value, language, depth + 1) : null;
    const shown = inner ?? value;
    // A number reads the same in either direction.
    return NUMBER.test(shown) ? shown : String(isolatedIn(language, shown));
  });
}

/** `text` in the language of `table`, or `text` itself when the table does
 *  not hold it (or it is too long to be one of them). `key`, when the back
 *  end sent it, names the entry the text was written from. */
export function translateRefusal(index: RefusalIndex, table: Table, text: string, language: string, key?: string): string {
  if (text.length > MAX_MATCHED_LENGTH) return text;
  const marker = MARKER.exec(text)?.[0] ?? '';
  const rest = text.slice(marker.length);
  const out = written(index, table, rest, language, 0, key);
  return out === null ? text : marker + out;
}
