// One shard of the end-to-end run (run.mjs starts the shards): the front end
// in headless Chromium against the real client (build/qu3nzo) and a MariaDB
// database of the shard's own (QZN_E2E_DB_URL). It signs up its own account,
// then runs the suites the run hands out (QZN_E2E_QUEUE), one at a time, or
// all the suites itself when started alone. Prints one "N passed, N failed"
// line; screenshots go to build/test-artifacts/.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { budget, closeToasts, currentSlowFactor, freePort, sqlRunner } from './support.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = join(root, 'build/test-artifacts');
mkdirSync(artifacts, { recursive: true });
// The shard's number (1 when started alone) names its failure pictures; only
// the first shard counts the sign-up steps every shard runs as tests.
const shard = Number(process.env.QZN_E2E_SHARD) || 1;
const countsPrelude = process.env.QZN_E2E_PRELUDE_TESTS !== '0';
const queue = process.env.QZN_E2E_QUEUE ?? '';
const dbUrl = process.env.QZN_E2E_DB_URL;
if (!dbUrl) {
  console.error('[e2e] QZN_E2E_DB_URL is not set');
  console.log('0 passed, 1 failed');
  process.exit(1);
}

// The public map services the back end asks (forecast, geocoding), answered
// on loopback; suites set what they answer through `mapService`.
const mapService = { forecast: () => ({ current: { temperature_2m: 21.5, wind_speed_10m: 12, weather_code: 0, is_day: 1 } }), places: {} };
const mapServer = createServer((req, res) => {
  const u = new URL(req.url, 'http://127.0.0.1');
  let body = {};
  if (u.pathname === '/v1/forecast') {
    const n = (u.searchParams.get('latitude') ?? '').split(',').filter(Boolean).length;
    body = Array.from({ length: n }, () => mapService.forecast());
  } else if (u.pathname === '/v1/search') {
    const p = mapService.places[u.searchParams.get('name') ?? ''];
    body = { results: p ? [p] : [] };
  }
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
});
await new Promise((r) => mapServer.listen(0, '127.0.0.1', r));
const mapUrl = `http://127.0.0.1:${mapServer.address().port}`;

// Each client keeps its data folder (the page's kept port, the local
// database) in a folder of this run, never in the user's own.
const dataHome = mkdtempSync(join(tmpdir(), 'qzn-e2e-data-'));

// Every client of the shard gets its page's port explicitly: the same port
// for the same label while no other client of that label runs, so a client
// started again keeps its page's origin and local storage, as on a desktop.
const portOfLabel = new Map();
const portsInUse = new Set();
// The client holding each port while it runs.
const holders = new Map();
async function portFor(label) {
  const kept = portOfLabel.get(label);
  // A client of that label being stopped is waited for: its port is next.
  await holders.get(kept)?.stopping;
  if (kept && !portsInUse.has(kept)) return kept;
  const port = await freePort();
  if (!kept) portOfLabel.set(label, port);
  return port;
}

// The clients a suite started: whichever it leaves running stop when it ends.
const suiteClients = new Set();

/** Starts build/qu3nzo with `env` over the run's settings; resolves once it
 *  prints its address. `label` prefixes its error output. */
async function startClient(env = {}, label = 'client') {
  for (let attempt = 1; ; attempt++) {
    const port = env.QZN_BRIDGE_PORT ? Number(env.QZN_BRIDGE_PORT) : await portFor(label);
    portsInUse.add(port);
    const started = launchClient({ QZN_BRIDGE_PORT: String(port), ...env }, label);
    started.then((c) => {
      suiteClients.add(c);
      holders.set(port, c);
      c.child.once('exit', () => {
        portsInUse.delete(port);
        holders.delete(port);
        suiteClients.delete(c);
      });
    }, () => portsInUse.delete(port));
    try {
      return await started;
    } catch (e) {
      // The label's kept port was taken meanwhile by a process of another
      // shard (free ports are drawn at random): the label gets a new one.
      if (!e.portTaken || env.QZN_BRIDGE_PORT || attempt >= 3) throw e;
      portOfLabel.delete(label);
    }
  }
}

function launchClient(env, label) {
  return new Promise((resolveStart, reject) => {
    // The page's content policy lets it reach the loopback stand-in of the
    // signalling and media servers (e2e/streaming-standin.mjs).
    const child = spawn(join(root, 'build/qu3nzo'), [], { env: { ...process.env, QZN_DB_URL: dbUrl, QZN_FORECAST_URL: mapUrl, QZN_GEOCODING_URL: mapUrl, QZN_REALTIME_HOST: '127.0.0.1', XDG_DATA_HOME: dataHome, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    const exited = new Promise((r) => child.once('exit', r));
    let out = '';
    const timer = setTimeout(() => reject(new Error(`client did not start: ${out}`)), budget(20000));
    child.stdout.on('data', (d) => {
      out += d;
      const m = /Qu3nzo ready at (\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        const handle = { child, url: m[1], stopping: null };
        const stop = async () => {
          handle.stopping ??= exited;
          if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
          // A client that does not end on its own is ended.
          const killer = setTimeout(() => child.kill('SIGKILL'), budget(10000));
          await exited;
          clearTimeout(killer);
        };
        handle.stop = stop;
        resolveStart(handle);
      }
    });
    let errors = '';
    child.stderr.on('data', (d) => {
      if (errors.length < 65536) errors += d;
      process.stderr.write(`[${label}] ${d}`);
    });
    // Once its output has ended too, so that what it wrote last is read.
    child.once('close', (code) => {
      clearTimeout(timer);
      const failure = new Error(`client exited with ${code}: ${out}${errors.slice(-4000)}`);
      failure.portTaken = /\[bridge\] start failed: bind: Address already in use/.test(errors);
      reject(failure);
    });
  });
}

const results = [];
const skipped = [];
// While false, the sign-up steps run as in the first shard but only their
// failures count.
let counting = true;
let failures = 0;
async function test(name, fn, { needs } = {}) {
  if (needs && !(await needs())) {
    if (counting) skipped.push(name);
    if (counting) console.log(`SKIP ${name}`);
    return;
  }
  try {
    await fn();
    if (!counting) return;
    results.push({ name, ok: true });
    console.log(`PASS ${name}`);
  } catch (e) {
    results.push({ name, ok: false });
    const toasts = await page.locator('.qzn-toast').allInnerTexts().catch(() => []);
    // Where the toasts stand and what has the focus tell what covered a click.
    const where = await page
      .evaluate(() => `side ${document.querySelector('.qzn-toasts')?.getAttribute('data-side')}, focus ${document.activeElement?.outerHTML?.slice(0, 100)}`)
      .catch(() => '');
    await page.screenshot({ path: join(artifacts, `failed-s${shard}-${++failures}.png`) }).catch(() => undefined);
    console.log(`FAIL ${name}\n  ${String(e?.stack ?? e).split('\n').slice(0, 14).join('\n  ')}`);
    if (toasts.length) console.log(`  toasts (${where}): ${toasts.map((t) => t.replace(/\s+/g, ' ')).join(' | ')}`);
  }
}

function assert(cond, message) {
  if (!cond) throw new Error(message);
}

let client = await startClient();
suiteClients.delete(client);
let url = client.url;
let origin = new URL(url).origin;
let key = new URL(url).hash.replace('#key=', '');

/** Stops the client and starts it again, as a user quitting and launching
 *  it; answers the new launch address (a new key). */
async function restartClient() {
  await client.stop();
  client = await startClient();
  suiteClients.delete(client);
  url = client.url;
  origin = new URL(url).origin;
  key = new URL(url).hash.replace('#key=', '');
  return url;
}
const profile = mkdtempSync(join(tmpdir(), 'qzn-e2e-chromium-'));

/** Calls a command the way the page does, from outside, to compare outcomes. */
async function backend(cmd, args) {
  const res = await fetch(`${origin}/invoke/${cmd}`, { method: 'POST', headers: { 'X-Qzn-Key': key, 'Content-Type': 'application/json' }, body: JSON.stringify(args ?? {}) });
  return res.json();
}
// A known name whose module is not built yet answers "La commande … n'est pas
// encore disponible dans ce client."; an unknown one answers notFound.
const hasCommand = async (cmd) => {
  const r = await backend(cmd, {});
  return !r.notFound && !(typeof r.error === 'string' && r.error.includes("n'est pas encore disponible"));
};
const accountsReady = async () => (await hasCommand('auth_login')) && (await hasCommand('auth_register')) && (await hasCommand('auth_load_session'));

const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QZN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  timeout: budget(180000),
  viewport: { width: 1280, height: 800 },
  // WebGL (the globes) runs on software rendering. Voice rooms get fake
  // microphone and camera devices, granted without a prompt, and connect
  // peers over loopback with their plain host addresses.
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns',
  ],
});
const page = context.pages()[0] ?? (await context.newPage());
// While a suite works in tabs of its own, the shard's page waits behind:
// its globe, which software WebGL draws in the browser's one graphics
// process, stands still (the page is told its user wants less motion), so
// the suite's tabs get their frames. The next suite starts with it moving.
context.on('page', () => void page.emulateMedia({ reducedMotion: 'reduce' }).catch(() => undefined));
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));
page.on('console', (m) => ['error', 'warning'].includes(m.type()) && console.log(`  [page ${m.type()}] ${m.text()}`));
page.on('websocket', (ws) => ws.on('framesent', (f) => process.env.QZN_E2E_TRACE && console.log(`  [ws >] ${String(f.payload).slice(0, 200)}`)).on('framereceived', (f) => process.env.QZN_E2E_TRACE && console.log(`  [ws <] ${String(f.payload).slice(0, 200)}`)));
const shot = (name) => page.screenshot({ path: join(artifacts, `${name}.png`) });
// The budgets of the shard's waits, set again before each suite from the
// machine's load at that moment: T for a step's wait, and the one of every
// wait without a budget of its own (clicks, fills, navigations) in every
// tab of the browser.
let T = 0;
// A sign-up or a sign-in hashes the password on purpose slowly (argon2id):
// with every shard signing up at once on a loaded machine it takes longer
// than the other steps, so these waits have a budget of their own.
let PASSWORD_T = 0;
const setBudgets = () => {
  T = budget(15000);
  PASSWORD_T = budget(60000);
  context.setDefaultTimeout(budget(30000));
  return currentSlowFactor();
};
setBudgets();
// Waits started later in a suite take the machine's load as it is then.
setInterval(() => context.setDefaultTimeout(budget(30000)), 5000).unref();

const stamp = Date.now().toString(36);
const account = { email: `e2e-${stamp}@qu3nzo.test`, pseudo: `e2e_${stamp}`.slice(0, 20), password: `Motdepasse${stamp.slice(-3)}9A` };

// Suites share the shard's database: a tag asked for again gets a number,
// so two suites never register the same address.
const tagsTaken = new Map();
/** A new account's sign-up details, unique to this run. */
function newAccount(tag) {
  const n = (tagsTaken.get(tag) ?? 0) + 1;
  tagsTaken.set(tag, n);
  const id = `${n > 1 ? `${tag}${n}` : tag}${stamp}`;
  return { email: `e2e-${id}@qu3nzo.test`, pseudo: `e2e_${id}`.slice(0, 20), password: `Motdepasse${stamp.slice(-3)}9A` };
}

async function fillRegister(on = page, who = account) {
  await on.fill('#register-email', who.email);
  await on.fill('#register-pseudo', who.pseudo);
  await on.fill('#register-password', who.password);
  await on.fill('#register-confirm', who.password);
  const label = await on.locator('label[for="register-captcha"]').innerText();
  const m = /(\d+)\s*([+−])\s*(\d+)/.exec(label);
  assert(m, `captcha question not found in "${label}"`);
  const answer = m[2] === '+' ? Number(m[1]) + Number(m[3]) : Number(m[1]) - Number(m[3]);
  await on.fill('#register-captcha', String(answer));
}

async function signedIn(timeout = T) {
  await page.waitForSelector('[data-testid="main-layout"]', { timeout });
}

/** Closes what a half-finished suite left over the page: open dialogs (Escape), then the toasts. */
async function settlePage(p) {
  // Tabs an earlier suite left open (a page it opened late, a window the
  // page opened) close with their clients: only the shard's page is left.
  for (const other of p.context().pages()) if (other !== p) await other.close().catch(() => undefined);
  await p.emulateMedia({ reducedMotion: null }).catch(() => undefined);
  await p.bringToFront().catch(() => undefined);
  for (let i = 0; i < 5 && (await p.locator('[role="dialog"]').count()) > 0; i++) {
    await p.keyboard.press('Escape');
    await p.waitForTimeout(150);
  }
  await closeToasts(p).catch(() => undefined);
  // The settings, or an application opened over the shell, close through
  // their back bar: the next suite starts from the shell's tabs.
  for (let i = 0; i < 3; i++) {
    const back = p.locator('.qzn-backbar button').first();
    if (!(await back.count().catch(() => 0))) break;
    await back.click({ timeout: budget(5000) }).catch(() => undefined);
  }
}

// The id of the shard's own account, once it is signed up.
let accountId = null;

/** Puts the page back on the shard's account, signed in, at the client's
 *  address: a suite may end signed out, or signed in as one of its own
 *  accounts, and the next suite starts from the account it is handed. */
async function ownPage() {
  if (!accountId) return;
  for (let attempt = 0; attempt < 2; attempt++) {
    if (new URL(page.url()).origin !== origin) await page.goto(url);
    const menu = page.locator('[data-testid="user-menu"]');
    await page.waitForSelector('[data-testid="main-layout"], #login-email', { timeout: T }).catch(() => undefined);
    const who = (await menu.count()) > 0 ? await menu.getAttribute('data-user-id') : null;
    // The session the client keeps for its next launch (and the page's next
    // reload) must be the shard's account's too: a suite that signs its own
    // accounts in through the client leaves theirs there.
    const stored = who === accountId ? (await backend('auth_load_session', {}).catch(() => null))?.value : null;
    if (who === accountId && String(stored?.user_id ?? '') === accountId) return;
    if (who !== null) {
      await openUserMenu();
      await page.click('[data-testid="logout"]');
    }
    await page.waitForSelector('#login-email', { timeout: T });
    await page.fill('#login-email', account.email);
    await page.fill('#login-password', account.password);
    await page.click('[data-testid="login-form"] button[type="submit"]');
    await page.waitForSelector('[data-testid="user-menu"][data-user-id]:not([data-user-id=""])', { timeout: T }).catch(() => undefined);
    await closeToasts(page).catch(() => undefined);
  }
}

async function openUserMenu() {
  await page.click('[data-testid="user-menu"]');
}

counting = countsPrelude;
try {
  await test('boot shows the splash, strips the launch key, the tutorial until skipped, then the sign-in form', async () => {
    await page.goto(url);
    await page.waitForSelector('[data-testid="splash"]', { timeout: T });
    await shot('01-splash');
    assert(!page.url().includes('key='), `the key stayed in the address: ${page.url()}`);
    // First run: the tutorial covers the window until it is finished or skipped.
    await page.waitForSelector('[data-testid="onboarding"][data-step="welcome"]', { timeout: T });
    await page.getByText('Bienvenue · 1/5').waitFor({ timeout: T });
    await shot('01-onboarding');
    await page.getByRole('button', { name: 'Passer', exact: true }).click();
    await page.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
    // Skipped once, it stays away after a reload.
    await page.reload();
    await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
    assert((await page.locator('[data-testid="onboarding"]').count()) === 0, 'the tutorial came back after a reload');
    // The window's own title bar sits above the sign-in screens too.
    assert((await page.locator('[data-testid="title-bar"]').innerText()).includes('Qu3nzo'), 'no title bar above the sign-in form');
    assert((await page.getAttribute('html', 'data-theme')) === 'cyber', 'data-theme is not cyber');
    const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--color-accent').trim());
    assert(accent === '#00ff9d', `default accent is ${accent}`);
    await shot('02-login');
  });

  await test('the sign-in form validates before calling the back end', async () => {
    await page.click('[data-testid="login-form"] button[type="submit"]');
    await page.getByText('Email requis').waitFor({ timeout: T });
    await page.fill('#login-email', 'pas-un-email');
    await page.fill('#login-password', 'court');
    await page.click('[data-testid="login-form"] button[type="submit"]');
    await page.getByText('Format email invalide').waitFor({ timeout: T });
    await page.getByText('Au moins 8 caractères').waitFor({ timeout: T });
  });

  await test('registration rules, language switch and right-to-left Arabic', async () => {
    await page.getByRole('button', { name: 'Créer un compte' }).click();
    await page.waitForSelector('[data-testid="register-form"]', { timeout: T });
    await page.fill('#register-pseudo', 'ab');
    await page.click('[data-testid="register-form"] button[type="submit"]');
    await page.getByText('Au moins 3 caractères').waitFor({ timeout: T });
    await page.selectOption('[data-testid="register-language"]', 'ar');
    assert((await page.getAttribute('html', 'dir')) === 'rtl', 'Arabic is not right to left');
    await shot('03-register-ar');
    await page.selectOption('[data-testid="register-language"]', 'en');
    assert((await page.getAttribute('html', 'dir')) === 'ltr', 'English is not left to right');
    await page.getByRole('heading', { name: 'Create an account' }).waitFor({ timeout: T });
    await page.selectOption('[data-testid="register-language"]', 'fr');
    await page.getByRole('heading', { name: 'Créer un compte' }).waitFor({ timeout: T });
  });

  await test('register a new account through the form', async () => {
    await fillRegister();
    await shot('04-register-filled');
    // The toast stays a few seconds: watched from the press on, so that a
    // slow first render of the signed-in screens does not outlast it.
    const welcomed = page.getByText('Connexion réussie').waitFor({ timeout: PASSWORD_T }).then(() => null, (e) => e);
    await page.click('[data-testid="register-form"] button[type="submit"]');
    await signedIn(PASSWORD_T);
    const missed = await welcomed;
    if (missed) throw missed;
    await shot('05-registered');
  }, { needs: accountsReady });

  await test('the real-time link reports connected', async () => {
    await page.waitForSelector('[data-testid="ws-state"].on', { timeout: T });
  }, { needs: async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 });

  await test('the session survives a page reload', async () => {
    await page.reload();
    await signedIn();
    assert((await page.locator('[data-testid="login-form"]').count()) === 0, 'the sign-in form came back');
    await openUserMenu();
    const name = await page.locator('[data-testid="user-name"]').innerText();
    assert(name === account.pseudo, `menu shows ${name}`);
    await page.keyboard.press('Escape');
    await page.click('[data-testid="user-menu"]');
  }, { needs: async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 });

  await test('navigation across the scopes, tabs and settings', async () => {
    const scopes = [['media', 'Streaming'], ['stats', 'GameStats'], ['discover', 'DiscoverPanel'], ['ai', 'AIHub'], ['minigames', 'MiniGamesHub'], ['calendar', 'CalendarHub'], ['apps', 'AppsScope'], ['globe', 'GlobeNebula']];
    const builtScreens = { GameStats: '.qzn-gamestats', AppsScope: '[data-testid="apps-scope"]', CalendarHub: '[data-testid="calendar-hub"]', GlobeNebula: '[data-testid="globe-nebula"]', Feed: '[data-testid="feed"]', FriendsScope: '[data-testid="friends-scope"]', DiscoverPanel: '[data-testid="discover-panel"]', Streaming: '[data-testid="streaming-hub"]', MiniGamesHub: '[data-testid="minigames-hub"]', AIHub: '[data-testid="ai-hub"]' };
    for (const [scope, screen] of scopes) {
      await page.click('[data-testid="scope-trigger"]');
      await page.click(`[role="option"][data-scope="${scope}"]`);
      const shown = builtScreens[screen] ?? `[data-testid="screen-placeholder"][data-screen="${screen}"]`;
      await page.waitForSelector(shown, { timeout: T });
      assert((await page.getAttribute('[data-testid="main-layout"]', 'data-scope')) === scope, `scope ${scope} not set`);
      await shot(`06-scope-${scope}`);
    }
    // Keyboard: digit 4 is the parties scope, whose pane stays mounted.
    await page.click('[data-testid="scope-trigger"]');
    await page.keyboard.press('4');
    await page.waitForSelector('[data-testid="parties-pane"]:not([hidden])', { timeout: T });
    assert((await page.locator('[role="option"][data-scope="admin"]').count()) === 0, 'admin scope listed for a non-staff user');
    await page.click('[data-testid="scope-trigger"]');
    await page.keyboard.press('5');
    await page.waitForSelector('[data-testid="parties-pane"][hidden]', { state: 'attached', timeout: T });
    for (const [tab, screen] of [['riror', 'Feed'], ['amis', 'FriendsScope']]) {
      await page.click(`nav [data-tab="${tab}"]`);
      await page.waitForSelector(builtScreens[screen] ?? `[data-testid="screen-placeholder"][data-screen="${screen}"]`, { timeout: T });
    }
    await page.click('nav [data-tab="groupes"]');
    await page.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-screen="Groupes"]', { timeout: T });
    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('[data-testid="settings"]', { timeout: T });
    await page.click('[data-section="appearance"]');
    await page.click('[data-palette="neon"]');
    assert((await page.getAttribute('html', 'data-theme')) === 'neon', 'palette not applied');
    await shot('07-settings-neon');
    await page.click('[data-palette="cyber"]');
    await page.getByRole('button', { name: 'Retour' }).first().click();
    await page.keyboard.press('Control+k');
    await page.waitForSelector('[data-testid="palette-input"]', { timeout: T });
    await page.fill('[data-testid="palette-input"]', 'rgpd');
    await page.getByRole('button', { name: 'Données & RGPD' }).waitFor({ timeout: T });
    await page.keyboard.press('Escape');
  }, { needs: async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 });

  await test('sign out returns to the sign-in form', async () => {
    await openUserMenu();
    await page.click('[data-testid="logout"]');
    await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await page.getByText('Déconnexion réussie').waitFor({ timeout: T });
    await shot('08-signed-out');
  }, { needs: async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 });

  await test("a wrong password shows the back end's French text in a toast", async () => {
    const wrong = `${account.password}x`;
    const challenge = (await backend('bot_js_challenge_issue')).value ?? {};
    const jsToken = createHash('sha256').update(`${challenge.nonce}${challenge.salt}`, 'utf8').digest('hex');
    const expected = await backend('auth_login', { email: account.email, password: wrong, honeypot: '', jsNonce: challenge.nonce ?? '', jsToken, tzOffsetMinutes: 0 });
    assert(expected.ok === false && typeof expected.error === 'string', 'the back end accepted a wrong password');
    await page.fill('#login-email', account.email);
    await page.fill('#login-password', wrong);
    await page.click('[data-testid="login-form"] button[type="submit"]');
    const toast = page.locator('[data-variant="danger"]').filter({ hasText: 'Connexion impossible' });
    await toast.waitFor({ timeout: PASSWORD_T });
    const text = await toast.locator('p').innerText();
    assert(text === expected.error, `toast says "${text}", the back end said "${expected.error}"`);
    assert(!/not found/i.test(text), 'the toast shows a missing command');
    await shot('09-wrong-password');
  }, { needs: accountsReady });

  await test('sign in with the new account', async () => {
    await page.fill('#login-email', account.email);
    await page.fill('#login-password', account.password);
    await page.click('[data-testid="login-form"] button[type="submit"]');
    await signedIn(PASSWORD_T);
    await shot('10-signed-in');
  }, { needs: accountsReady });

  counting = true;
  try {
    accountId = sqlRunner(dbUrl)(`SELECT id FROM users WHERE email = '${account.email}'`) || null;
  } catch {
    accountId = null;
  }
  // Feature suites (e2e/suites/*.mjs) continue from here, signed in with the
  // account above: the ones the run hands out, or all of them in name order.
  const suiteDir = join(root, 'ui/e2e/suites');
  // QZN_E2E_SUITES (a pattern) runs only the suites whose file names match it.
  const only = process.env.QZN_E2E_SUITES ? new RegExp(process.env.QZN_E2E_SUITES) : null;
  // Suites named "*private-network*" need the tunnel tests' private network:
  // they run only in the run made there (QZN_E2E_PRIVATE_NETWORK=1), alone.
  const inPrivateNetwork = process.env.QZN_E2E_PRIVATE_NETWORK === '1';
  const suites = existsSync(suiteDir)
    ? readdirSync(suiteDir).filter((f) => f.endsWith('.mjs') && (!only || only.test(f)) && f.includes('private-network') === inPrivateNetwork).sort()
    : [];
  const handedOut = async () => {
    for (;;) {
      const r = await (await fetch(`${queue}/next?shard=${shard}`, { method: 'POST' })).json();
      if (r.suite || !r.wait) return r.suite ?? null;
      // What the next suites need is held by another shard's suite.
      await new Promise((ok) => setTimeout(ok, 500));
    }
  };
  const own = [...suites];
  const next = queue ? handedOut : async () => own.shift() ?? null;
  for (let file = await next(); file; file = await next()) {
    const began = Date.now();
    const before = results.filter((r) => !r.ok).length;
    const factor = setBudgets();
    console.log(`[e2e] suite ${file} (slow factor ${factor})`);
    const suite = await import(pathToFileURL(join(suiteDir, file)).href);
    // A suite that failed half-way may leave a dialog or an error toast open:
    // the next one starts from the bare page.
    await settlePage(page);
    await ownPage().catch((e) => console.log(`[e2e] the page could not be put back on the shard's account: ${e.message}`));
    // The groups earlier suites made with the shard's account no longer count
    // against its creation limit: a shard of many suites (few cores) would
    // otherwise refuse the fourth suite's group.
    if (accountId) {
      try {
        sqlRunner(dbUrl)(`UPDATE \`groups\` SET created_by = NULL WHERE created_by = ${Number(accountId)}`);
      } catch (e) {
        console.log(`[e2e] the shard's earlier groups could not be released: ${e.message}`);
      }
    }
    await suite.default({
      test, page, context, backend, hasCommand, assert, shot, T, account, newAccount, fillRegister, signedIn, openUserMenu, pageErrors,
      dbUrl, mapService, restartClient, startClient, currentUrl: () => url, artifacts,
      // The main client's own folder, where the page may write without a dialog.
      dataDir: join(dataHome, 'com.quenzo.app'),
    });
    await Promise.all([...suiteClients].map((c) => c.stop()));
    const failed = results.filter((r) => !r.ok).length - before;
    if (queue) await fetch(`${queue}/done?shard=${shard}`, { method: 'POST', body: JSON.stringify({ suite: file, ms: Date.now() - began, failed, factor }) }).catch(() => undefined);
  }

  await test('no uncaught page errors', async () => {
    assert(pageErrors.length === 0, pageErrors.join('\n'));
  });
} finally {
  await context.close().catch(() => undefined);
  await Promise.all([client, ...suiteClients].map((c) => c.stop()));
  mapServer.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(dataHome, { recursive: true, force: true });
}

const passed = results.filter((r) => r.ok).length;
const failed = results.length - passed;
if (skipped.length) console.log(`[e2e] skipped until the back end offers them: ${skipped.join('; ')}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
