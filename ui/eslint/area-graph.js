// The import graph of src/ as the areas see it: the imports that run against
// the one area order (scripts/lib/area-order.txt), which areas import each
// other in both directions, and the files of the largest import cycle.
// Counts static imports, re-exports and import() loaders (a lazy path still
// ties the two areas together); type-only imports are erased by the build
// and left out; tests and their fixtures are left out too. Files at the root
// of src/ (the page's entry) compose the areas and belong to none.
//   node eslint/area-graph.js [--all] [--cycle]   prints the imports against
//   the order, the pairs (with one import each way, or --all of them), the
//   numbers, and the cycle's files
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { frontAreaOrder, mayImport } from './area-order.js';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../src');
const FREE = new Set(['generated', 'styles']);
const TEST = /(\.test\.tsx?|(^|\/)(testing|testSupport|testSetup)\.tsx?)$/;
const EXTENSIONS = ['.ts', '.tsx', '.js'];

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return sources(p);
    return /\.tsx?$/.test(e.name) && !e.name.endsWith('.d.ts') && !TEST.test(p) ? [p] : [];
  });
}

export function areaOf(file) {
  const parts = relative(SRC, file).split(sep);
  return parts.length > 1 && !FREE.has(parts[0]) ? parts[0] : null;
}

// The relative specifiers a file imports at run time (static or lazy).
function importsOf(file) {
  const text = readFileSync(file, 'utf8');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false, file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found = [];
  const visit = (node) => {
    if (ts.isImportDeclaration(node)) {
      const clause = node.importClause;
      const typeOnly = clause && (clause.isTypeOnly || (!clause.name && clause.namedBindings && ts.isNamedImports(clause.namedBindings) && clause.namedBindings.elements.length > 0 && clause.namedBindings.elements.every((e) => e.isTypeOnly)));
      if (!typeOnly) found.push(node.moduleSpecifier.text);
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier) {
      const typeOnly = node.isTypeOnly || (node.exportClause && ts.isNamedExports(node.exportClause) && node.exportClause.elements.length > 0 && node.exportClause.elements.every((e) => e.isTypeOnly));
      if (!typeOnly) found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword && node.arguments[0] && ts.isStringLiteralLike(node.arguments[0])) {
      found.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((s) => s.startsWith('.'));
}

function resolveFile(from, spec, known) {
  const base = resolve(dirname(from), spec);
  for (const p of [base, ...EXTENSIONS.map((e) => base + e), ...EXTENSIONS.map((e) => join(base, `index${e}`))]) if (known.has(p)) return p;
  return null;
}

// Tarjan's strongly connected components, without recursion.
function components(nodes, edges) {
  let next = 0;
  const index = new Map(), low = new Map(), onStack = new Set(), stack = [], out = [];
  for (const root of nodes) {
    if (index.has(root)) continue;
    const work = [[root, 0]];
    index.set(root, next); low.set(root, next); next++; stack.push(root); onStack.add(root);
    while (work.length) {
      const frame = work[work.length - 1];
      const [v, i] = frame;
      const targets = edges.get(v) ?? [];
      if (i < targets.length) {
        frame[1]++;
        const w = targets[i];
        if (!index.has(w)) {
          index.set(w, next); low.set(w, next); next++; stack.push(w); onStack.add(w);
          work.push([w, 0]);
        } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
      } else {
        work.pop();
        if (work.length) { const u = work[work.length - 1][0]; low.set(u, Math.min(low.get(u), low.get(v))); }
        if (low.get(v) === index.get(v)) {
          const c = [];
          let w;
          do { w = stack.pop(); onStack.delete(w); c.push(w); } while (w !== v);
          out.push(c);
        }
      }
    }
  }
  return out;
}

/** The imports against the area order (each "from -> to", under src/, with
 *  the two areas), the area pairs importing each other both ways (each with
 *  the imports of both directions), and the largest import cycle's files. */
export function areaGraph(ranks = frontAreaOrder()) {
  const files = sources(SRC);
  const known = new Set(files);
  const edges = new Map();
  const between = new Map(); // "from>to" → every import that way
  for (const file of files) {
    const targets = importsOf(file).map((s) => resolveFile(file, s, known)).filter(Boolean);
    edges.set(file, targets);
    const from = areaOf(file);
    for (const target of targets) {
      const to = areaOf(target);
      if (!from || !to || from === to) continue;
      const key = `${from}>${to}`;
      if (!between.has(key)) between.set(key, []);
      between.get(key).push(`${relative(SRC, file)} -> ${relative(SRC, target)}`);
    }
  }
  const against = [];
  for (const [key, imports] of between) {
    const [from, to] = key.split('>');
    if (!mayImport(ranks, from, to)) against.push({ from, to, imports });
  }
  against.sort((a, b) => `${a.from}>${a.to}`.localeCompare(`${b.from}>${b.to}`));
  const pairs = [];
  for (const [key, example] of between) {
    const [a, b] = key.split('>');
    if (a < b && between.has(`${b}>${a}`)) pairs.push({ areas: [a, b], imports: [...example, ...between.get(`${b}>${a}`)] });
  }
  const largest = components(files, edges).reduce((best, c) => (c.length > best.length ? c : best), []);
  const unranked = [...new Set(files.map(areaOf).filter((a) => a && !ranks.has(a)))].sort();
  return { against, unranked, pairs, largestCycle: largest.length > 1 ? largest.map((f) => relative(SRC, f)).sort() : [] };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { against, unranked, pairs, largestCycle } = areaGraph();
  const all = process.argv.includes('--all');
  for (const a of unranked) console.log(`${a}: no line in scripts/lib/area-order.txt`);
  for (const a of against) console.log(`${a.from} -> ${a.to} (against the area order)\n    ${(all ? a.imports : a.imports.slice(0, 1)).join('\n    ')}`);
  console.log(`area imports against the order: ${against.length} (${against.reduce((n, a) => n + a.imports.length, 0)} imports)`);
  for (const p of pairs) console.log(`${p.areas.join(' <-> ')}\n    ${(all ? p.imports : [p.imports[0], p.imports.at(-1)]).join('\n    ')}`);
  console.log(`area pairs importing each other both ways: ${pairs.length} (${pairs.filter((p) => p.areas.includes('shell')).length} with the shell)`);
  console.log(`largest import cycle: ${largestCycle.length} files`);
  if (process.argv.includes('--cycle')) console.log(largestCycle.join('\n'));
}
