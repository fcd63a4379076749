// The strict decoders of the back end's replies. The generated records files
// (ui/src/generated/<area>.records.ts) build one decoder per reply record from
// these: a value of the wrong type is a DecodeError naming where it was found
// (`TeamInfo.members[2].x`), never a silent 0, "" or false.

/** A reply that does not have the shape its command's record declares. */
export class DecodeError extends Error {
  constructor(
    readonly at: string,
    readonly expected: string,
    readonly found: unknown,
  ) {
    super(`${at}: expected ${expected}, found ${describe(found)}`);
    this.name = 'DecodeError';
  }
}

function describe(v: unknown): string {
  if (v === null) return 'null';
  if (v === undefined) return 'nothing';
  if (Array.isArray(v)) return 'a list';
  if (typeof v === 'string') return `the text ${JSON.stringify(v.length > 40 ? `${v.slice(0, 40)}…` : v)}`;
  if (typeof v === 'object') return 'an object';
  return `${typeof v} ${String(v)}`;
}

export type Decoder<T> = (v: unknown, at: string) => T;

export const d = {
  record(v: unknown, at: string): Record<string, unknown> {
    if (v === null || typeof v !== 'object' || Array.isArray(v)) throw new DecodeError(at, 'an object', v);
    return v as Record<string, unknown>;
  },
  str(v: unknown, at: string): string {
    if (typeof v !== 'string') throw new DecodeError(at, 'a text', v);
    return v;
  },
  int(v: unknown, at: string): number {
    if (typeof v !== 'number' || !Number.isInteger(v)) throw new DecodeError(at, 'a whole number', v);
    return v;
  },
  num(v: unknown, at: string): number {
    if (typeof v !== 'number' || !Number.isFinite(v)) throw new DecodeError(at, 'a number', v);
    return v;
  },
  bool(v: unknown, at: string): boolean {
    if (typeof v !== 'boolean') throw new DecodeError(at, 'true or false', v);
    return v;
  },
  nothing(v: unknown, at: string): null {
    if (v !== null && v !== undefined) throw new DecodeError(at, 'nothing', v);
    return null;
  },
  // Any value, as it came (a field whose shape varies with another one).
  any(v: unknown, _at?: string): unknown {
    return v;
  },
  // A key the reply leaves out while its value is the default: absent reads as undefined.
  optional<T>(inner: Decoder<T>): Decoder<T | undefined> {
    return (v, at) => (v === undefined ? undefined : inner(v, at));
  },
  nullable<T>(inner: Decoder<T>): Decoder<T | null> {
    return (v, at) => (v === null || v === undefined ? null : inner(v, at));
  },
  // A list of a fixed length read by position (a record that travels as
  // the array of its fields).
  tuple(v: unknown, length: number, at: string): unknown[] {
    if (!Array.isArray(v) || v.length !== length) throw new DecodeError(at, `a list of ${length}`, v);
    return v;
  },
  list<T>(inner: Decoder<T>): Decoder<T[]> {
    return (v, at) => {
      if (!Array.isArray(v)) throw new DecodeError(at, 'a list', v);
      return v.map((item, i) => inner(item, `${at}[${i}]`));
    };
  },
};
