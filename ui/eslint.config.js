// Lint of the front end, run by scripts/test: no import cycles, an area reads
// another only through its index.ts or api.ts, and only the shell's bridge
// and the areas' api.ts files reach the back end directly.
import tseslint from 'typescript-eslint';
import importX, { createNodeResolver } from 'eslint-plugin-import-x';
import areaBoundary from './eslint/area-boundary.js';
import { AREA_BOUNDARY_EXCEPTIONS } from './eslint/area-exceptions.js';

const extensions = ['.ts', '.tsx', '.js'];

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { 'import-x': importX, qzn: { rules: { 'area-boundary': areaBoundary } } },
    settings: {
      'import-x/extensions': extensions,
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions })],
    },
    rules: {
      // A path through import() (a lazy screen's loader) runs only when the
      // screen first shows, after every module has loaded: the shell's
      // registry reaches every area's screens that way, and an area reads
      // another through its index.ts, so such paths are no evaluation cycle.
      // Every cycle of static imports is still an error.
      'import-x/no-cycle': ['error', { allowUnsafeDynamicCyclicDependency: true }],
      'qzn/area-boundary': ['error', { allow: AREA_BOUNDARY_EXCEPTIONS }],
      // Modules the build makes (the credits table) have no file to resolve.
      'import-x/no-unresolved': ['error', { ignore: ['^virtual:'] }],
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '(^|/)shell/bridge$|^\\.{1,2}(/\\.\\.)*/bridge$',
              importNames: ['invoke'],
              message: "Call the back end through the area's api.ts (its typed wrappers add the session token).",
            },
            {
              regex: '(^|/)bridge/calls$|^\\./calls$',
              importNames: ['callCommand'],
              message: "Call the back end through the area's api.ts.",
            },
          ],
        },
      ],
    },
  },
  {
    // The bridge itself, the typed wrappers and the tests of the bridge.
    files: ['src/shell/bridge/**', 'src/**/api.ts'],
    rules: { 'no-restricted-imports': 'off' },
  },
];
