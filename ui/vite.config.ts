import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInNewContext } from 'node:vm';
import { defineConfig, transformWithEsbuild } from 'vite';
import { dictionaryAsJson, dictionaryLanguage, dictionaryValues } from './src/shell/i18n/dictionaryJson';
import { LANGUAGE_CODES } from './src/shell/i18n/languages';
import { backEndRows, frontEndRows, parseLinkedPackages, authorText, type InstalledPackage } from './src/shell/about/licenceTable';
import { liveOrigins } from './src/shell/kit/liveAddresses';

// The emoji pictures are served with the page under /twemoji/, so channel
// and role emoji never ask another host.
function emojiImages() {
  const folder = dirname(createRequire(import.meta.url).resolve('@twemoji/svg/package.json'));
  return {
    name: 'qzn-emoji-images',
    apply: 'build' as const,
    generateBundle(this: { emitFile(f: { type: 'asset'; fileName: string; source: Buffer }): void }) {
      for (const name of readdirSync(folder)) if (name.endsWith('.svg')) this.emitFile({ type: 'asset', fileName: `twemoji/${name}`, source: readFileSync(join(folder, name)) });
    },
  };
}

// The country flags are served with the page under /flags/ ("fr.svg",
// "gb-eng.svg"…, 4:3), so no flag is asked of another host.
function flagImages() {
  const folder = join(dirname(createRequire(import.meta.url).resolve('flag-icons/package.json')), 'flags/4x3');
  return {
    name: 'qzn-flag-images',
    apply: 'build' as const,
    generateBundle(this: { emitFile(f: { type: 'asset'; fileName: string; source: Buffer }): void }) {
      for (const name of readdirSync(folder)) if (name.endsWith('.svg')) this.emitFile({ type: 'asset', fileName: `flags/${name}`, source: readFileSync(join(folder, name)) });
    },
  };
}

// The webcam background remover's person segmentation model and its in-page
// runtime are served with the page under /models/selfie-segmentation/general/
// (never fetched from another host).
function segmentationModel() {
  const folder = dirname(createRequire(import.meta.url).resolve('@mediapipe/selfie_segmentation/package.json'));
  const files = readdirSync(folder).filter((n) => /^selfie_segmentation(\.binarypb|\.tflite|_solution.*\.(js|wasm|data))$/.test(n));
  return {
    name: 'qzn-segmentation-model',
    apply: 'build' as const,
    generateBundle(this: { emitFile(f: { type: 'asset'; fileName: string; source: Buffer }): void }) {
      for (const name of files) this.emitFile({ type: 'asset', fileName: `models/selfie-segmentation/general/${name}`, source: readFileSync(join(folder, name)) });
    },
  };
}

// The origins the build's live services make the page reach (the signalling
// socket, the media server, the managed services), written beside the page:
// the client adds them to the page's content policy, which so stays in step
// with the addresses the page was built with.
function liveServiceOrigins() {
  return {
    name: 'qzn-live-services',
    apply: 'build' as const,
    generateBundle(this: { emitFile(f: { type: 'asset'; fileName: string; source: string }): void }) {
      this.emitFile({ type: 'asset', fileName: 'live-services.json', source: `${JSON.stringify(liveOrigins(process.env))}\n` });
    },
  };
}

// The credits table of Settings › À propos, made when the page is built (the
// module "virtual:qzn-licences"): the shipped npm packages of the lock file
// and the Debian packages the client links, read back from dpkg. A shipped
// package without a licence, or a listed one missing from the machine, fails
// the build.
function licenceTable() {
  const here = dirname(fileURLToPath(import.meta.url));
  const id = 'virtual:qzn-licences';
  const installed = (name: string): InstalledPackage | null => {
    try {
      const [version, maintainer] = execFileSync('dpkg-query', ['-W', '-f', '${Version}\t${Maintainer}', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\t');
      if (!version) return null;
      const file = `/usr/share/doc/${name}/copyright`;
      return { version, maintainer: maintainer ?? '', copyright: existsSync(file) ? readFileSync(file, 'utf8') : null };
    } catch {
      return null;
    }
  };
  const authorOf = (key: string) => {
    try {
      return authorText(JSON.parse(readFileSync(join(here, key, 'package.json'), 'utf8')).author);
    } catch {
      return '';
    }
  };
  return {
    name: 'qzn-licences',
    resolveId: (source: string) => (source === id ? `\0${id}` : null),
    load(resolved: string) {
      if (resolved !== `\0${id}`) return null;
      const front = frontEndRows(readFileSync(join(here, 'package-lock.json'), 'utf8'), authorOf);
      const backEnd = backEndRows(parseLinkedPackages(readFileSync(join(here, '../scripts/lib/linked-packages.txt'), 'utf8')), installed);
      return `export default ${JSON.stringify({ version: front.version, frontEnd: front.rows, backEnd })};`;
    },
  };
}

// The dictionaries' language files (src/shell/i18n/index.ts) go out as JSON
// text handed to JSON.parse (see dictionaryJson.ts). A language other than
// French is set against its folder's French file, read as the build reads it.
function dictionariesAsJson() {
  const evaluate = (body: string, out: Record<string, unknown>) => runInNewContext(body, { __out: out }, { timeout: 2000 });
  const french = new Map<string, Promise<unknown>>();
  const frenchOf = (file: string) => {
    let found = french.get(file);
    if (!found) {
      found = existsSync(file) ? transformWithEsbuild(readFileSync(file, 'utf8'), file, { loader: 'ts' }).then(({ code }) => dictionaryValues(code, evaluate)?.out.fr) : Promise.resolve(undefined);
      french.set(file, found);
    }
    return found;
  };
  return {
    name: 'qzn-dictionaries-as-json',
    apply: 'build' as const,
    enforce: 'post' as const,
    buildStart: () => french.clear(),
    async transform(code: string, id: string) {
      const lang = dictionaryLanguage(id);
      if (!lang) return null;
      // Every language but French (the fallback, and the texts some screens
      // read as data) is parsed when the page first needs it.
      const shape = lang === 'fr' ? undefined : await frenchOf(join(dirname(id), 'fr.ts'));
      const json = dictionaryAsJson(code, evaluate, (name) => name !== 'fr' && (LANGUAGE_CODES as string[]).includes(name), shape);
      return json === null ? null : { code: json, map: null };
    },
  };
}

// The desktop window's web view is Chromium 102: the bundle targets it.
/** The slow factor of this run's waits (1 to 8), as scripts/test measured
 *  the machine's load. */
function testSlowFactor(): number {
  const f = Number(process.env.QZN_TEST_SLOW);
  return Number.isFinite(f) && f >= 1 ? Math.min(f, 8) : 1;
}

export default defineConfig({
  esbuild: { jsx: 'automatic' },
  plugins: [emojiImages(), flagImages(), segmentationModel(), liveServiceOrigins(), licenceTable(), dictionariesAsJson()],
  resolve: {
    // The segmentation runtime's script publishes its class on the page's
    // global object rather than exporting it: a small module hands it over.
    alias: [{ find: /^@mediapipe\/selfie_segmentation$/, replacement: fileURLToPath(new URL('./src/streaming/effects/selfieSegmentationModule.ts', import.meta.url)) }],
  },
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
    // Every test file still gets a fresh module graph and page, but in a VM
    // context of a long-lived worker rather than a worker of its own: the
    // start of a worker (jsdom, React, the test library) cost more than most
    // files' tests, a second a file on a 2-core machine. Not with a single
    // worker (--maxWorkers=1, --no-file-parallelism): Vitest then hands that
    // worker every file in one shared context, and state leaks between files.
    pool: 'vmThreads',
    // A worker does not give back all of its contexts' memory: past this
    // much it starts afresh, which keeps a run small on any machine (by
    // default the limit is a share of the machine's memory, 11 GB a worker
    // on 2 cores here).
    vmMemoryLimit: '1GB',
    // The end-to-end runner's own reckonings are tested beside it.
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'e2e/*.test.mjs'],
    setupFiles: ['src/testSetup.ts'],
    // A ceiling, not a speed goal: suites that import the whole shell afresh
    // take several seconds on a loaded CI machine; scripts/test hands the
    // machine's slow factor (scripts/lib/slow.sh), which the ceilings grow by.
    testTimeout: 30000 * testSlowFactor(),
    hookTimeout: 10000 * testSlowFactor(),
  },
} as never);
