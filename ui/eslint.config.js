// Lint of the front end, run by scripts/test: no import cycles, and only the
// shell's bridge and the areas' api.ts files reach the back end directly.
import tseslint from 'typescript-eslint';
import importX, { createNodeResolver } from 'eslint-plugin-import-x';

const extensions = ['.ts', '.tsx', '.js'];

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': extensions,
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions })],
    },
    rules: {
      'import-x/no-cycle': 'error',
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
