// Build-time rewriting of a dictionary's language file (see ./index.ts) into
// JSON text handed to JSON.parse: the page parses a JSON string several times
// faster than the same object written as code, and the dictionaries are the
// bulk of the entry chunk. The constants `deferred` names (the languages the
// page may never show) stay JSON text, which the dictionary loader parses the
// first time their language is needed (see ./stored.ts); one with the same
// keys as its folder's French dictionary goes as the list of its texts alone,
// which the page scans faster. A module that is anything more than exported
// constants of plain data is left as it is.
import { LANGUAGE_CODES } from './languages';
import { sameKeys, textsOf, type Dict } from './stored';

type Evaluate = (body: string, out: Record<string, unknown>) => void;

// As the loader reads them: in a folder named texts or one inside it
// (<area>/texts/, <area>/<part>/texts/, shell/i18n/texts/<piece>/…), or in a
// console section's staff/console/text/<section>/.
const LANGUAGE_FILE = /\/src\/(?:(?:[^/]+\/)*texts(?:\/[^/]+)*|staff\/console\/text\/[^/]+)\/([a-z]{2})\.ts$/;

/** The language of a dictionary's language file, or null for any other file. */
export function dictionaryLanguage(path: string): string | null {
  const code = LANGUAGE_FILE.exec(path)?.[1];
  return code && (LANGUAGE_CODES as string[]).includes(code) ? code : null;
}

/** The module rewritten, or null to leave it. `evaluate` runs `body` with
 *  `__out` in scope (the build runs it in a separate context); `french` is
 *  the French dictionary of the module's folder, for a module without one of
 *  its own. */
export function dictionaryAsJson(code: string, evaluate: Evaluate, deferred: (name: string) => boolean = () => false, french?: unknown): string | null {
  const values = dictionaryValues(code, evaluate);
  if (!values) return null;
  const { names, out } = values;
  const shape = out.fr ?? french;
  const lines: string[] = [];
  for (const name of names) {
    const text = JSON.stringify(out[name]);
    if (!deferred(name)) lines.push(`export const ${name} = /* @__PURE__ */ JSON.parse(${JSON.stringify(text)});`);
    else if (name !== 'fr' && shape !== undefined && sameKeys(shape, out[name])) lines.push(`export const ${name} = ${JSON.stringify(JSON.stringify(textsOf(out[name] as Dict)))};`);
    else lines.push(`export const ${name} = ${JSON.stringify(text)};`);
  }
  return lines.join('\n');
}

/** The exported constants of a module that is nothing but exported
 *  constants of plain data, by name in their order; null for any other. */
export function dictionaryValues(code: string, evaluate: Evaluate): { names: string[]; out: Record<string, unknown> } | null {
  // An import or export statement, not a text keyed "import" or "export".
  if (/^\s*import\b(?!\s*:)/m.test(code)) return null;
  const names: string[] = [];
  const body = code.replace(/^export const (\w+)\s*(?::[^=]+)?=/gm, (_m, name: string) => {
    names.push(name);
    return `__out.${name} =`;
  });
  if (!names.length || /^\s*export\b(?!\s*:)/m.test(body)) return null;
  const out: Record<string, unknown> = {};
  try {
    evaluate(body, out);
  } catch {
    return null;
  }
  for (const name of names) if (out[name] === undefined || !plainData(out[name])) return null;
  return { names, out };
}

/** Strings, numbers, booleans, null, and arrays and plain objects of them
 *  (objects made in another context have that context's prototype, so they
 *  are told by their tag). */
function plainData(v: unknown): boolean {
  if (v === null || typeof v === 'string' || typeof v === 'boolean') return true;
  if (typeof v === 'number') return Number.isFinite(v);
  if (Array.isArray(v)) return v.every(plainData);
  if (typeof v === 'object' && Object.prototype.toString.call(v) === '[object Object]') return Object.values(v as object).every(plainData);
  return false;
}
