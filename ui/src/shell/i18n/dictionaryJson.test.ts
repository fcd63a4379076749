import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { dictionaryAsJson } from './dictionaryJson';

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

  it('keeps the deferred constants as their JSON text', () => {
    const code = "export const fr = { a: 'Salut' };\nexport const en: typeof fr = { a: 'Hi \"you\"' };\n";
    const out = dictionaryAsJson(code, evaluate, (name) => name !== 'fr');
    expect(out).toContain('export const fr = /* @__PURE__ */ JSON.parse(');
    const loaded = load(out!);
    expect(loaded.fr).toEqual({ a: 'Salut' });
    expect(typeof loaded.en).toBe('string');
    expect(JSON.parse(loaded.en as string)).toEqual({ a: 'Hi "you"' });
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
