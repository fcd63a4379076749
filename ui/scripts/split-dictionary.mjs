// Splits a dictionary module written the old way, every language side by
// side (`export const fr = {…}; export const en: typeof fr = {…}; …`), into
// the folder of one file per language the loader reads (src/shell/i18n/index.ts):
// `x/texts.ts` becomes `x/texts/fr.ts`, `x/texts/en.ts`…, and any other
// `x/name.ts` becomes `x/name/fr.ts`… (a section of the staff console,
// staff/console/text/<section>.ts). The texts are copied as written. French
// keeps the module's leading comment and the imports and helpers its texts
// use; a language typed against French imports its type. Code that is no
// dictionary (lookup hooks) goes to the folder's index.ts with French, and so
// does French alone when other modules import the old module: their
// `./texts` imports keep working.
//
//   node ui/scripts/split-dictionary.mjs ui/src/<area>/texts.ts …
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ts = createRequire(join(ui, 'package.json'))('typescript');
const CODES = [...readFileSync(join(ui, 'src/shell/i18n/languages.ts'), 'utf8').matchAll(/\{ code: '(\w+)'/g)].map((m) => m[1]);

/** The import's path one folder deeper. */
const deeper = (spec) => (spec.startsWith('./') ? `.${spec}` : spec.startsWith('../') ? `../${spec}` : spec);

function split(file) {
  const text = readFileSync(file, 'utf8');
  const src = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
  const stmts = src.statements;
  // The module's own leading comment: the comments before its first statement.
  const first = stmts[0];
  const header = text.slice(0, first.getStart(src)).trimEnd();
  const langs = new Map();
  const others = [];
  stmts.forEach((s, i) => {
    // The statement with the comments written right before it (the first one's are the header).
    const start = i === 0 ? s.getStart(src) : s.getFullStart();
    const body = text.slice(start, s.end).replace(/^\s*\n/, '').replace(/^\n+/, '');
    if (ts.isVariableStatement(s) && s.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword) && s.declarationList.declarations.length === 1) {
      const name = s.declarationList.declarations[0].name.getText(src);
      if (CODES.includes(name)) {
        if (langs.has(name)) throw new Error(`${file}: ${name} twice`);
        langs.set(name, body);
        return;
      }
    }
    const names = [];
    if (ts.isImportDeclaration(s)) {
      const clause = s.importClause;
      if (clause?.name) names.push(clause.name.text);
      if (clause?.namedBindings && ts.isNamedImports(clause.namedBindings)) for (const e of clause.namedBindings.elements) names.push(e.name.text);
    } else if (ts.isVariableStatement(s)) for (const d of s.declarationList.declarations) names.push(d.name.getText(src));
    else if (s.name) names.push(s.name.text);
    others.push({ node: s, body, names, isImport: ts.isImportDeclaration(s) });
  });
  const missing = CODES.filter((c) => !langs.has(c));
  if (missing.length) throw new Error(`${file}: no ${missing.join(', ')}`);
  const uses = (code, name) => new RegExp(`(?<![\\w$])(?<![^.]\\.)${name.replace(/\$/g, '\\$')}(?![\\w$])`).test(code);
  // Code that is not data (functions, types and what they use) is the folder's index.ts.
  const code = others.filter((o) => !o.isImport && !(ts.isVariableStatement(o.node) && !uses(o.body, 'fr') && CODES.some((c) => o.names.some((n) => uses(langs.get(c), n)))));
  const helpers = others.filter((o) => !o.isImport && !code.includes(o));
  const imports = others.filter((o) => o.isImport);
  const importFor = (o) => o.body.replace(/from '([^']+)'/, (_m, spec) => `from '${deeper(spec)}'`);
  const folder = basename(file) === 'texts.ts' ? join(dirname(file), 'texts') : join(dirname(file), basename(file, '.ts'));
  mkdirSync(folder, { recursive: true });
  for (const c of CODES) {
    const block = langs.get(c);
    const mine = helpers.filter((h) => h.names.some((n) => uses(block, n)));
    const used = [...mine.map((h) => h.body), block].join('\n');
    const imps = imports.filter((o) => o.names.some((n) => uses(used, n))).map(importFor);
    const typed = c !== 'fr' && /^export const \w+\s*:\s*typeof fr\b/m.test(block);
    const importLines = [...(typed ? ["import type { fr } from './fr';"] : []), ...imps];
    if (c !== 'fr' && /(?<![\w$'"])fr\s*[.[]|\.\.\.fr\b/.test(block)) throw new Error(`${file}: ${c} reads fr`);
    const parts = [];
    const head = [...(c === 'fr' && header ? [header] : []), ...importLines];
    if (head.length) parts.push(head.join('\n'));
    for (const h of mine) parts.push(h.body);
    parts.push(block);
    writeFileSync(join(folder, `${c}.ts`), `${parts.join('\n\n')}\n`);
  }
  const imported = importedElsewhere(file);
  if (code.length) {
    const used = code.map((o) => o.body).join('\n');
    const imps = imports.filter((o) => o.names.some((n) => uses(used, n))).map(importFor);
    const index = [
      ["// What the folder's code reads of its texts: the French dictionary (the", '// source of every default) and its lookup hooks.', ...imps, "import { fr } from './fr';"].join('\n'),
      'export { fr };',
      ...code.map((o) => o.body),
    ];
    writeFileSync(join(folder, 'index.ts'), `${index.join('\n\n')}\n`);
  } else if (imported) {
    writeFileSync(join(folder, 'index.ts'), "// What the folder's code reads of its texts: the French dictionary, the\n// source of every default.\nexport { fr } from './fr';\n");
  }
  rmSync(file);
  return { folder, index: code.length > 0 || imported };
}

/** Whether a module of the source tree imports `file` (by a relative path). */
function importedElsewhere(file) {
  const target = resolve(file).replace(/\.ts$/, '');
  const walk = (dir) =>
    readdirSync(dir).some((name) => {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) return name !== 'node_modules' && walk(path);
      if (!/\.tsx?$/.test(name) || /\.test\.tsx?$/.test(name) || resolve(path) === resolve(file)) return false;
      const text = readFileSync(path, 'utf8');
      return [...text.matchAll(/from '(\.{1,2}\/[^']+)'/g)].some((m) => resolve(dir, m[1]).replace(/\.tsx?$/, '') === target);
    });
  return walk(join(ui, 'src'));
}

for (const file of process.argv.slice(2)) {
  const r = split(file);
  console.log(`${file} -> ${r.folder}${r.index ? ' (+ index.ts)' : ''}`);
}
