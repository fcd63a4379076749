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

  it('leaves modules that are more than data', () => {
    for (const code of [
      "import { x } from './x';\nexport const fr = { a: x };",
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
