import { defineConfig } from 'vite';

// The desktop window's web view is Chromium 102: the bundle targets it.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  build: {
    target: ['chrome102'],
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The icon set marks its modules for server components; nothing to act on here.
      onwarn(warning: { code?: string }, warn: (w: { code?: string }) => void) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
      output: {
        manualChunks: {
          react: ['react', 'react-dom'],
          store: ['zustand'],
          icons: ['lucide-react'],
          i18n: ['i18next', 'react-i18next'],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testSetup.ts'],
    // A ceiling, not a speed goal: suites that import the whole shell afresh
    // take several seconds on a loaded CI machine.
    testTimeout: 30000,
  },
} as never);
