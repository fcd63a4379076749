// An area reads another area only through that area's index.ts (what it
// hands the shell and the other areas) or its api.ts (its typed calls of the
// back end). The shell's kit and the generated files are free to everyone;
// a test may also take another area's test fixtures (testing.ts,
// testSupport.ts). Imports that still reach inside are listed, one per line,
// in the rule's `allow` option ("from -> target", both under src/, the
// target without its extension).
//
// `app/` is the top layer: it composes the page (the root component, the
// signed-in session, the main layout, the list of areas), so it may read
// every area's index.ts and api.ts, and nothing but the page's entry (the
// files at the root of src/) and tests imports it.
//
// Every area's run-time imports also go down the one area order of both
// halves (scripts/lib/area-order.txt): a lower area reaches a higher one's
// pieces through a slot or a service (shell/slots), never an import.
import { existsSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { frontAreaOrder, mayImport } from './area-order.js';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../src');
const FREE = new Set(['shell', 'generated', 'styles']);
const TOP = 'app';
const EXTENSIONS = ['.ts', '.tsx', '.js'];
const PUBLIC = /^(index|api)$/;
const FIXTURES = /(^|\/)(testing|testSupport)$/;
// Test code: the tests and the fixtures modules they share.
const TEST = /(\.test\.tsx?|(^|\/)(testing|testSupport)\.tsx?)$/;

const isFile = (p) => existsSync(p) && statSync(p).isFile();

// The file a relative specifier names, with its extension, or null.
function resolveFile(from, spec) {
  const base = resolve(dirname(from), spec);
  if (isFile(base)) return base;
  for (const ext of EXTENSIONS) if (isFile(base + ext)) return base + ext;
  for (const ext of EXTENSIONS) if (isFile(join(base, `index${ext}`))) return join(base, `index${ext}`);
  return null;
}

// The area of a file under src/ ("social", "shell"…); files at the root of
// src/ (the page's entry, the test set-up) belong to the shell.
function areaOf(file) {
  const parts = relative(SRC, file).split(sep);
  if (parts[0] === '..') return null;
  return parts.length > 1 ? parts[0] : 'shell';
}

const withoutExtension = (p) => p.replace(/\.(tsx?|js)$/, '');

export default {
  meta: {
    type: 'problem',
    docs: { description: "Read another area only through its index.ts or api.ts" },
    schema: [{ type: 'object', properties: { allow: { type: 'array', items: { type: 'string' } } }, additionalProperties: false }],
    messages: {
      boundary: 'Read the {{area}} area through its index.ts or api.ts',
      top: 'app/ composes the page: only the entry and tests import it',
      order: 'The area order puts {{to}} above {{from}}: reach it through a slot or a service (scripts/lib/area-order.txt)',
    },
  },
  create(context) {
    const ranks = frontAreaOrder();
    const allowed = new Set((context.options[0]?.allow ?? []).map((line) => line.replace(/\s+/g, ' ').trim()));
    const file = context.physicalFilename;
    const from = areaOf(file);
    if (from === null) return {};
    const fromPath = relative(SRC, file).split(sep).join('/');
    const isTest = TEST.test(file);
    const isEntry = !fromPath.includes('/');

    // Type-only imports are erased by the build: they tie no area to another.
    const typeOnly = (node) =>
      node.importKind === 'type' || node.exportKind === 'type' ||
      (node.specifiers?.length > 0 && node.specifiers.every((s) => s.importKind === 'type' || s.exportKind === 'type'));

    function check(node, source) {
      if (!source || source.type !== 'Literal' || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const target = resolveFile(file, source.value);
      if (target === null) return; // import-x/no-unresolved reports it
      const to = areaOf(target);
      if (to === null || to === from || FREE.has(to)) return;
      if (to === TOP) {
        if (!isEntry && !isTest) context.report({ node: source, messageId: 'top' });
        return;
      }
      if (!isEntry && !isTest && !typeOnly(node) && !mayImport(ranks, from, to)) {
        context.report({ node: source, messageId: 'order', data: { from, to } });
        return;
      }
      const inside = withoutExtension(relative(join(SRC, to), target).split(sep).join('/'));
      if (PUBLIC.test(inside)) return;
      if (isTest && FIXTURES.test(inside)) return;
      if (allowed.has(`${fromPath} -> ${to}/${inside}`)) return;
      context.report({ node: source, messageId: 'boundary', data: { area: to } });
    }

    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source),
    };
  },
};
