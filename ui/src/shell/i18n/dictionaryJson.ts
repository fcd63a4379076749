// Build-time rewriting of a dictionary module (an area's texts.ts, a
// language file of the shell) into JSON text handed to JSON.parse: the page
// parses a JSON string several times faster than the same object written as
// code, and the dictionaries are the bulk of the entry chunk. The constants
// `deferred` names (the languages the page may never show) stay JSON text,
// which the dictionary loader parses the first time their language is needed
// (see ./stored.ts); one with the same keys as the module's French dictionary
// goes as the list of its texts alone, which the page scans faster. A module
// that is anything more than exported constants of plain data is left as it
// is.
import { sameKeys, textsOf, type Dict } from './stored';

/** The module rewritten, or null to leave it. `evaluate` runs `body` with
 *  `__out` in scope (the build runs it in a separate context). */
export function dictionaryAsJson(code: string, evaluate: (body: string, out: Record<string, unknown>) => void, deferred: (name: string) => boolean = () => false): string | null {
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
  const lines: string[] = [];
  for (const name of names) {
    const text = JSON.stringify(out[name]);
    if (text === undefined || !plainData(out[name])) return null;
    if (!deferred(name)) lines.push(`export const ${name} = /* @__PURE__ */ JSON.parse(${JSON.stringify(text)});`);
    else if (name !== 'fr' && out.fr !== undefined && sameKeys(out.fr, out[name])) lines.push(`export const ${name} = ${JSON.stringify(JSON.stringify(textsOf(out[name] as Dict)))};`);
    else lines.push(`export const ${name} = ${JSON.stringify(text)};`);
  }
  return lines.join('\n');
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
