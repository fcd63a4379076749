// How soon the sign-in form is in the page's DOM, from navigation, in headless
// Chromium with a cold cache: every load starts a browser on a new profile.
// Each client of QZN_PAGE_URLS ("label=url" separated by spaces, the running
// clients' launch addresses) is loaded QZN_PAGE_RUNS times, in turns with a
// static page (a bare form, served on loopback with brotli like the client's
// assets), and the medians are printed: the form in the DOM, the page's
// first element (the splash), the end of the main script's download, and the
// main script's size on the wire and decoded. One load of each page comes
// first and is not counted (the first browser start of a run also warms the
// system's file cache). Run through bench/page_start.sh.
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');
const runs = Number(process.env.QZN_PAGE_RUNS ?? 9);
const T = Number(process.env.QZN_PAGE_TIMEOUT_MS ?? 30000);

const staticPage = brotliCompressSync(`<!doctype html>
<html lang="fr"><head><meta charset="UTF-8" /><title>Qu3nzo</title>
<style>body{margin:0;background:#1a1a2e;color:#eee;font:16px sans-serif}form{max-width:360px;margin:20vh auto;display:grid;gap:8px}</style>
</head><body><div id="root"><form data-testid="login-form"><label for="e">Adresse e-mail</label><input id="e" type="email" />
<label for="p">Mot de passe</label><input id="p" type="password" /><button type="submit">Se connecter</button></form></div></body></html>`);
const server = createServer((_req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Encoding': 'br', 'Cache-Control': 'no-cache' });
  res.end(staticPage);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));

const pages = [{ label: 'static page', url: `http://127.0.0.1:${server.address().port}/` }];
for (const item of (process.env.QZN_PAGE_URLS ?? '').split(/\s+/).filter(Boolean)) {
  const at = item.lastIndexOf('=http');
  pages.push({ label: item.slice(0, at), url: item.slice(at + 1) });
}
if (pages.length < 2) {
  console.error('[page] QZN_PAGE_URLS names no client');
  process.exit(1);
}

// Marks taken inside the page, in milliseconds from the navigation's start.
function watch() {
  const marks = {};
  window.__qznStart = marks;
  const seen = () => {
    if (marks.mount === undefined && document.querySelector('#root > *')) marks.mount = performance.now();
    if (marks.form === undefined && document.querySelector('[data-testid="login-form"]')) {
      marks.form = performance.now();
      observer.disconnect();
    }
  };
  const observer = new MutationObserver(seen);
  observer.observe(document, { childList: true, subtree: true });
}

async function load(url) {
  const profile = mkdtempSync(join(tmpdir(), 'qzn-page-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QZN_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(watch);
    await page.goto(url, { waitUntil: 'commit', timeout: T });
    await page.waitForFunction(() => window.__qznStart?.form !== undefined, null, { timeout: T, polling: 50 });
    return await page.evaluate(() => {
      const script = document.querySelector('script[type="module"][src]');
      const entry = script ? performance.getEntriesByName(script.src)[0] : undefined;
      return {
        form: window.__qznStart.form,
        mount: window.__qznStart.mount,
        script: entry ? entry.responseEnd : undefined,
        wire: entry ? entry.encodedBodySize : undefined,
        decoded: entry ? entry.decodedBodySize : undefined,
      };
    });
  } finally {
    await context.close().catch(() => undefined);
    rmSync(profile, { recursive: true, force: true });
  }
}

const results = new Map(pages.map((p) => [p.label, []]));
let status = 0;
try {
  for (const p of pages) await load(p.url);
  for (let i = 0; i < runs; i++) {
    for (const p of pages) results.get(p.label).push(await load(p.url));
    console.log(`[page] turn ${i + 1}/${runs}`);
  }
} catch (e) {
  console.error(`[page] ${e?.stack ?? e}`);
  status = 1;
}
const median = (xs) => {
  const v = xs.filter((x) => typeof x === 'number').sort((a, b) => a - b);
  return v.length ? v[Math.floor((v.length - 1) / 2)] : undefined;
};
const ms = (x) => (x === undefined ? '-' : x.toFixed(0));
const kb = (x) => (x === undefined ? '-' : (x / 1024).toFixed(0));
console.log(`[page] medians of ${runs} cold loads (ms from navigation; main script KB)`);
console.log(`  ${'page'.padEnd(48)} ${'form'.padStart(7)} ${'mount'.padStart(7)} ${'script'.padStart(7)} ${'wire'.padStart(7)} ${'decoded'.padStart(8)}  form (each load)`);
for (const [label, rs] of results) {
  const m = (k) => median(rs.map((r) => r[k]));
  console.log(`  ${label.slice(-48).padEnd(48)} ${ms(m('form')).padStart(7)} ${ms(m('mount')).padStart(7)} ${ms(m('script')).padStart(7)} ${kb(m('wire')).padStart(7)} ${kb(m('decoded')).padStart(8)}  ${rs.map((r) => ms(r.form)).join(' ')}`);
}
server.close();
process.exit(status);
