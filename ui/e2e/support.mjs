// What several end-to-end suites share: direct statements on the run's
// database, the browser challenge a registration or sign-in by command
// carries, signing in and out through the page, and a client started as on
// a desktop.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect as connectTcp, createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { ws as WebSocketClient } from 'playwright-core/lib/utilsBundle';
import { cpuLoadSampler, factorOfShare } from './cpu-load.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits on tab `p` for the first element of `selector` (visible, or in
 *  `options.state`), holding no handle to it: a handle kept would keep the
 *  element, and the screen around it once detached, in the page's memory,
 *  which the suites that count the page's nodes would read as a leak. */
const waitShown = (p, selector, options) => p.locator(selector).first().waitFor(options);

// How much slower than a quiet machine this run may be: each wait of the
// suites is scaled by the busy share of the run's own cores (cpu-load.mjs),
// read again as the run goes, never more often than every two seconds.
// QZN_E2E_SLOW sets a floor: 2 doubles every budget whatever the load.
const slowFloor = Math.max(1, Number(process.env.QZN_E2E_SLOW) || 1);

const cpuLoad = cpuLoadSampler();
setInterval(cpuLoad.sample, 1000).unref();
// Clock ticks are a hundredth of a second: the factor the run starts with
// is read over a fifth of a second.
Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
cpuLoad.sample();

/** The busy share of the run's own cores now (0 to 1). */
export const ownCoresBusy = () => cpuLoad.share();

let sampled = { at: 0, factor: 1 };
/** This run's slow factor at this moment. */
export function currentSlowFactor() {
  const now = Date.now();
  if (now - sampled.at >= 2000) sampled = { at: now, factor: factorOfShare(ownCoresBusy(), slowFloor) };
  return sampled.factor;
}

/** The slow factor when the run started. */
export const slowFactor = currentSlowFactor();

/** The budget of a wait of `ms` on a quiet machine, for this run as the
 *  machine is loaded now. */
export const budget = (ms) => Math.round(ms * currentSlowFactor());

/** Whether a loopback listener can take `port` now (0: any port); answers
 *  the port it took, or null. */
function listenable(port) {
  return new Promise((resolve) => {
    const server = createNetServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => {
      const taken = server.address().port;
      server.close(() => resolve(taken));
    });
  });
}

// The first port the kernel hands to outgoing connections.
function firstOutgoingPort() {
  try {
    const first = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
    return first > 25000 && first < 40000 ? first : 40000;
  } catch {
    return 40000;
  }
}

/** A loopback port that nothing listens on at the moment of asking, below
 *  the range of outgoing connections: a port found free there cannot be
 *  taken by another test's connection before the server meant for it binds
 *  it. */
export async function freePort() {
  const top = firstOutgoingPort();
  for (let i = 0; i < 50; i++) {
    const port = await listenable(20000 + Math.floor(Math.random() * (top - 20000)));
    if (port) return port;
  }
  const any = await listenable(0);
  if (!any) throw new Error('no free loopback port');
  return any;
}

/** A loopback relay in front of the run's database (`dbUrl`, reached over
 *  TCP): a client pointed at its `url` loses its database on `cut()` (every
 *  link through it breaks and new ones are dropped at once, as a stopped
 *  server's port) and finds it again on `restore()`, while the other clients
 *  and suites keep theirs. `close()` ends it. */
export async function databaseRelay(dbUrl) {
  const target = new URL(dbUrl);
  const links = new Set();
  let open = true;
  const server = createNetServer((downstream) => {
    if (!open) {
      downstream.destroy();
      return;
    }
    const upstream = connectTcp(Number(target.port || 3306), target.hostname);
    const pair = [downstream, upstream];
    links.add(pair);
    const end = () => {
      links.delete(pair);
      downstream.destroy();
      upstream.destroy();
    };
    for (const side of pair) side.on('error', end).on('close', end);
    downstream.pipe(upstream);
    upstream.pipe(downstream);
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', ok);
  });
  const url = new URL(dbUrl);
  url.hostname = '127.0.0.1';
  url.port = String(server.address().port);
  return {
    url: url.toString(),
    cut: () => {
      open = false;
      for (const pair of [...links]) for (const side of pair) side.destroy();
      links.clear();
    },
    restore: () => {
      open = true;
    },
    close: () =>
      new Promise((ok) => {
        open = false;
        for (const pair of [...links]) for (const side of pair) side.destroy();
        server.close(() => ok());
      }),
  };
}

/** A function running one statement on the run's database; answers its trimmed output. */
export function sqlRunner(dbUrl) {
  const u = new URL(dbUrl);
  // The private network's run reaches the database through its socket.
  const socket = u.searchParams.get('socket');
  const server = socket ? ['--socket', socket] : ['-h', u.hostname, '-P', u.port || '3306'];
  return (statement) =>
    execFileSync('mariadb', [...server, '-u', decodeURIComponent(u.username), `-p${decodeURIComponent(u.password)}`, u.pathname.slice(1), '-N', '-e', statement], { encoding: 'utf8' }).trim();
}

/** The challenge fields of a fresh nonce, answered as the page would. */
export async function challengeFields(backend) {
  const c = (await backend('bot_js_challenge_issue')).value ?? {};
  return { jsNonce: c.nonce ?? '', jsToken: createHash('sha256').update(`${c.nonce}${c.salt}`, 'utf8').digest('hex') };
}

/** Signing in and out through the page of the harness `h`. */
export function pageSession({ page, signedIn, openUserMenu, T }) {
  return {
    signIn: async (who) => {
      await page.fill('#login-email', who.email);
      await page.fill('#login-password', who.password);
      await page.click('[data-testid="login-form"] button[type="submit"]');
      await signedIn();
    },
    signOut: async () => {
      await openUserMenu();
      await page.click('[data-testid="logout"]');
      await waitShown(page, '[data-testid="login-form"]', { timeout: T });
    },
  };
}

/** Runs before a page's own scripts: the native file or folder dialog
 *  answers the path the test put in `window.__qznPick` (the client has no
 *  window). */
export function answerFileDialog() {
  const Real = window.WebSocket;
  window.WebSocket = class extends Real {
    send(data) {
      try {
        const msg = JSON.parse(String(data));
        if (msg && msg.cmd === 'plugin:dialog|open') {
          const value = window.__qznPick ?? null;
          setTimeout(() => this.dispatchEvent(new MessageEvent('message', { data: JSON.stringify({ id: msg.id, ok: true, value }) })), 0);
          return;
        }
      } catch {
        // Not a call: sent as it is.
      }
      super.send(data);
    }
  };
}

/** Closes the toasts left on `page` (an error toast stays until closed), so none covers a later click. */
export async function closeToasts(page) {
  const close = page.locator('.qzn-toasts .qzn-toast-close');
  // A toast may leave by itself between the count and the click: a click that
  // finds nothing is retried on the next count, not waited for.
  for (let i = 0; i < 40 && (await close.count()) > 0; i++) await close.first().click({ timeout: budget(2000) }).catch(() => undefined);
}

/** Clicks `selector` on `page` where a toast may stand over it: toasts that
 *  arrive while the click waits (a poll's late notification) are closed and
 *  the click is tried again, within one budget. */
export async function clickPastToasts(page, selector, total = 30000) {
  const deadline = Date.now() + budget(total);
  for (;;) {
    await closeToasts(page);
    try {
      await page.locator(selector).click({ timeout: budget(3000) });
      return;
    } catch (e) {
      if (Date.now() > deadline) throw e;
    }
  }
}

/** A client of its own for `who` (harness `h`), signed in through a new tab
 *  of `page`'s browser; the tab accepts the page's confirmations. */
export async function openClientAs(h, who, label, env = {}, options = {}) {
  const client = await h.startClient(env, label);
  const tab = await openTabAt(h, client.url, who, label, options);
  // The client lives as long as its tab.
  tab.on('close', () => {
    client.stop().catch(() => undefined);
  });
  return tab;
}

/** A new tab of `page`'s browser (harness `h`) on a client's launch address
 *  `url`, on the sign-in form (the tutorial skipped, a session the shared
 *  credential store restored signed out); `init` (a function or script)
 *  runs in the page before its own scripts, `prepare` (async, given the tab)
 *  before the page loads (routes). The tab accepts the page's
 *  confirmations. */
export async function openSignedOutTab(h, url, label, { init, prepare } = {}) {
  const { page, T } = h;
  const tab = await page.context().newPage();
  tab.on('pageerror', (e) => h.pageErrors.push(`[${label}] ${e}`));
  tab.on('dialog', (d) => d.accept().catch(() => undefined));
  if (init) await tab.addInitScript(init);
  if (prepare) await prepare(tab);
  await tab.goto(url);
  await waitShown(tab, '[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
  if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
    await tab.getByRole('button', { name: 'Passer', exact: true }).click();
    await waitShown(tab, '[data-testid="onboarding"]', { state: 'detached', timeout: T });
  }
  // The credential store shared by the clients may hold another session.
  await waitShown(tab, '[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
  if ((await tab.locator('[data-testid="main-layout"]').count()) > 0) {
    await tab.click('[data-testid="user-menu"]');
    await tab.click('[data-testid="logout"]');
  }
  await waitShown(tab, '[data-testid="login-form"]', { timeout: T });
  return tab;
}

/** `openSignedOutTab`, then signed in as `who`. */
export async function openTabAt(h, url, who, label, options = {}) {
  const { T } = h;
  const tab = await openSignedOutTab(h, url, label, options);
  await tab.fill('#login-email', who.email);
  await tab.fill('#login-password', who.password);
  await tab.click('[data-testid="login-form"] button[type="submit"]');
  await waitShown(tab, '[data-testid="main-layout"]', { timeout: T });
  await closeToasts(tab);
  return tab;
}

/** Opens Settings › `section` on tab `tab` of harness `h` (its dialogs and
 *  toasts closed first); answers the section's panel, `testid`. */
export async function openSettingsSection(h, tab, section, testid) {
  const { T } = h;
  await tab.bringToFront();
  for (let i = 0; i < 3 && (await tab.locator('[role="dialog"]').count()) > 0; i++) await tab.keyboard.press('Escape');
  await closeToasts(tab);
  if ((await tab.locator('[data-testid="settings"]').count()) === 0) await tab.keyboard.press('Control+Comma');
  await waitShown(tab, '[data-testid="settings"]', { timeout: T });
  await tab.click(`[data-section="${section}"]`);
  const panel = tab.locator(`[data-testid="${testid}"]`);
  await panel.waitFor({ timeout: T });
  return panel;
}

/** Switches tab `p` of harness `h` to language `code` from Settings ›
 *  Apparence, as a user would, and leaves the settings. */
export async function pickLanguageInSettings(h, p, code) {
  const { T } = h;
  await openSettingsSection(h, p, 'appearance', 'settings-section-appearance');
  await p.locator('[data-testid="settings-language"]').selectOption(code);
  await waitUntil(h, `the page in ${code}`, async () => (await p.getAttribute('html', 'lang')) === code, T);
  await p.locator('.qzn-backbar button').first().click();
  await p.locator('[data-testid="settings"]').waitFor({ state: 'detached', timeout: T });
}

/** Reloads `on` (a tab of harness `h`) and makes sure `who` is the one signed
 *  in: the clients share one credential store, so a reload restores the last
 *  session opened. */
export async function reloadAs(h, on, who) {
  const { T } = h;
  await on.reload();
  await waitShown(on, '[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
  const session = pageSession({ page: on, signedIn: () => waitShown(on, '[data-testid="main-layout"]', { timeout: T }), openUserMenu: () => on.click('[data-testid="user-menu"]'), T });
  if ((await on.locator('[data-testid="main-layout"]').count()) > 0) await session.signOut();
  await session.signIn(who);
  await closeToasts(on);
}

/** A private X server of the given size (e.g. "1280x720x24"); answers its
 *  process and its display name once it is ready. */
export async function startXvfb(screen, extra = []) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset', ...extra], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((ok, fail) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
    server.once('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
    setTimeout(() => fail(new Error('Xvfb did not start')), budget(10000));
  });
  return { server, display };
}

/** The client as a user starts it on a desktop, on `display`, its window off
 *  screen; the window's page steps aside so one screen drives the client:
 *  answers the launch address for a tab. */
export async function startDesktopClient(h, display, label) {
  const root = resolve(h.artifacts, '../..');
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'qzn-e2e-rp-'));
  const child = spawn(join(root, 'build/qu3nzo'), [], {
    env: { ...process.env, DISPLAY: display, QT_QPA_PLATFORM: 'offscreen', QZN_DB_URL: h.dbUrl, XDG_DATA_HOME: home, QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // The client's own tagged lines; the web engine's start-up chatter stays out.
  child.stderr.on('data', (d) => String(d).split('\n').filter((l) => l.startsWith('[')).forEach((l) => process.stderr.write(`[${label}] ${l}\n`)));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await Promise.race([new Promise((r) => child.once('exit', r)), sleep(budget(5000))]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    rmSync(home, { recursive: true, force: true });
  };
  let target = null;
  for (const end = Date.now() + budget(60000); !target && child.exitCode === null && Date.now() < end; ) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      target = list.find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1:')) ?? null;
    } catch {
      // Not up yet.
    }
    if (!target) await sleep(300);
  }
  if (!target) {
    await stop();
    throw new Error('the desktop client showed no page');
  }
  const socket = new WebSocketClient(target.webSocketDebuggerUrl);
  await new Promise((ok, fail) => {
    socket.once('open', ok);
    socket.once('error', fail);
  });
  let next = 0;
  const waiting = new Map();
  socket.on('message', (d) => {
    const msg = JSON.parse(String(d));
    waiting.get(msg.id)?.(msg.result);
    waiting.delete(msg.id);
  });
  const send = (method, params) => new Promise((ok) => {
    const id = ++next;
    waiting.set(id, ok);
    socket.send(JSON.stringify({ id, method, params }));
    setTimeout(() => ok(null), budget(5000));
  });
  // The page takes its launch key out of the address at once and keeps it for the tab.
  const read = 'JSON.stringify({ origin: location.origin, key: new URLSearchParams(location.hash.slice(1)).get("key") || sessionStorage.getItem("qu3nzo:launchKey") })';
  let launch = null;
  for (const end = Date.now() + budget(20000); !launch?.key && Date.now() < end; ) {
    const r = await send('Runtime.evaluate', { expression: read, returnByValue: true });
    launch = r?.result?.value ? JSON.parse(r.result.value) : null;
    if (!launch?.key) await sleep(200);
  }
  await send('Page.navigate', { url: 'about:blank' });
  socket.close();
  if (!launch?.key) {
    await stop();
    throw new Error('the desktop client gave no launch key');
  }
  return { url: `${launch.origin}/#key=${launch.key}`, stop };
}

/** The page of a DevTools endpoint (a Qt window's, on `port`), driven by
 *  evaluating expressions in it; `exited` answers the window's exit code
 *  once it ended. `send` reaches any DevTools method. */
export async function devtoolsPage(port, timeoutMs, exited = () => null) {
  const deadline = Date.now() + timeoutMs;
  let target = null;
  while (!target && Date.now() < deadline) {
    const code = exited();
    if (code !== null) throw new Error(`the window ended before showing a page (${code})`);
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      target = list.find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1')) ?? null;
    } catch {
      // The window is not up yet.
    }
    if (!target) await sleep(300);
  }
  if (!target) throw new Error('the window shows no page');
  const socket = new WebSocketClient(target.webSocketDebuggerUrl);
  await new Promise((ok, fail) => {
    socket.once('open', ok);
    socket.once('error', fail);
  });
  let next = 0;
  const waiting = new Map();
  const listeners = new Map();
  socket.on('message', (data) => {
    const msg = JSON.parse(String(data));
    if (msg.method) {
      for (const fn of listeners.get(msg.method) ?? []) fn(msg.params);
      return;
    }
    const w = waiting.get(msg.id);
    if (!w) return;
    waiting.delete(msg.id);
    if (msg.error) w.fail(new Error(msg.error.message));
    else w.ok(msg.result);
  });
  const send = (method, params = {}) =>
    new Promise((ok, fail) => {
      const id = ++next;
      waiting.set(id, { ok, fail });
      socket.send(JSON.stringify({ id, method, params }));
    });
  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    return r.result.value;
  };
  /** Waits until `expression` is truthy in the page; answers its value. */
  const until = async (expression, what, ms) => {
    const end = Date.now() + ms;
    for (;;) {
      const v = await evaluate(expression).catch(() => null);
      if (v) return v;
      if (Date.now() > end) throw new Error(`window: ${what}`);
      await sleep(200);
    }
  };
  const q = (sel) => `document.querySelector(${JSON.stringify(sel)})`;
  return {
    send,
    /** Calls `fn` with the parameters of every `method` event the page sends. */
    on: (method, fn) => listeners.set(method, [...(listeners.get(method) ?? []), fn]),
    evaluate,
    until,
    exists: (sel, ms, what = sel) => until(`!!${q(sel)}`, `no ${what}`, ms),
    click: async (sel, ms) => {
      await until(`!!${q(sel)}`, `no ${sel} to click`, ms);
      await evaluate(`${q(sel)}.click()`);
    },
    // Types into a controlled input the way React hears it.
    fill: async (sel, value, ms) => {
      await until(`!!${q(sel)}`, `no ${sel} to fill`, ms);
      await evaluate(`(() => { const el = ${q(sel)}; const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set; set.call(el, ${JSON.stringify(value)}); el.dispatchEvent(new Event('input', { bubbles: true })); })()`);
    },
    screenshot: async (path) => writeFileSync(path, Buffer.from((await send('Page.captureScreenshot', { format: 'png' })).data, 'base64')),
    close: () => socket.close(),
  };
}

/** Signs the page of a Qt window (`devtoolsPage`) in as `who` through its
 *  form, past the onboarding and another account's session; returns once
 *  the main layout shows. */
export async function signInWindow(win, who, T) {
  await win.exists('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', budget(30000), 'first screen');
  if (await win.evaluate('!!document.querySelector(\'[data-testid="onboarding"]\')')) {
    await win.evaluate(`[...document.querySelectorAll('[data-testid="onboarding"] button')].find((b) => b.textContent.trim() === 'Passer')?.click()`);
  }
  await win.exists('[data-testid="main-layout"], [data-testid="login-form"]', T, 'login or layout');
  // The keyring may hold another account's session.
  if (await win.evaluate('!!document.querySelector(\'[data-testid="main-layout"]\')')) {
    await win.click('[data-testid="user-menu"]', T);
    await win.click('[data-testid="logout"]', T);
  }
  await win.fill('#login-email', who.email, T);
  await win.fill('#login-password', who.password, T);
  await win.click('[data-testid="login-form"] button[type="submit"]', T);
  await win.exists('[data-testid="main-layout"]', T, 'the main layout after signing in');
}

/** The client in its real Qt window on a private X server of 1280×800,
 *  signed in as `who` (harness `h`), driven through the window's DevTools
 *  endpoint (`devtoolsPage`); `flags` go to the web engine. Answers the
 *  window's page and `close()`, which ends the client and the X server. */
export async function openQtWindowAs(h, who, { flags = '', label = 'qt-window' } = {}) {
  const { T, dbUrl, artifacts } = h;
  const root = resolve(artifacts, '../..');
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'qzn-e2e-qt-'));
  // The X server picks a free display itself and says which once it listens.
  const { server, display } = await startXvfb('1280x800x24');
  let app = null;
  let win = null;
  const close = async () => {
    win?.close();
    if (app && app.exitCode === null) {
      app.kill('SIGTERM');
      await Promise.race([new Promise((r) => app.once('exit', r)), sleep(budget(5000))]);
      if (app.exitCode === null && app.signalCode === null) app.kill('SIGKILL');
    }
    server.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  };
  try {
    app = spawn(join(root, 'build/qu3nzo'), [], {
      env: { ...process.env, DISPLAY: display, QZN_DB_URL: dbUrl, XDG_DATA_HOME: home, QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu ${flags}`.trim() },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    app.stderr.on('data', (d) => String(d).split('\n').filter((l) => l.startsWith('[')).forEach((l) => process.stderr.write(`[${label}] ${l}\n`)));
    let ended = null;
    app.once('exit', (code, signal) => { ended = signal ?? code; });
    win = await devtoolsPage(port, budget(60000), () => ended);
    await signInWindow(win, who, T);
    return { win, close };
  } catch (e) {
    await close();
    throw e;
  }
}

/** A public party hosted by `host` (harness `h`) in a new group, joined by
 *  `guest`: both registered by command. Answers the tokens and user ids by
 *  key ('host', 'guest'), the party id and its public code. */
export async function publicPartyOf(h, sql, { host, guest, groupName, title }) {
  const { backend, assert } = h;
  const tokens = {};
  const ids = {};
  for (const [key, who] of [['host', host], ['guest', guest]]) {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    tokens[key] = reg.value?.token ?? reg.value?.session?.token;
    ids[key] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  }
  const created = await backend('group_create', { token: tokens.host, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
  assert(created.ok, `group_create: ${created.error}`);
  const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
  const party = await backend('group_party_create', { token: tokens.host, groupId, partyType: 'community', title, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
  assert(party.ok, `group_party_create: ${party.error}`);
  const [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
  const joined = await backend('group_party_join', { token: tokens.guest, partyId: Number(partyId) });
  assert(joined.ok, `group_party_join: ${joined.error}`);
  return { tokens, ids, partyId, code };
}

/** Opens party `partyId` on tab `p` from the parties scope, found by its public code. */
export async function openPartyByCode(p, T, partyId, code) {
  await p.bringToFront();
  await closeToasts(p);
  await p.click('[data-testid="scope-trigger"]');
  await p.click('[role="option"][data-scope="servers"]');
  const pane = p.locator('[data-testid="parties-pane"]:not([hidden])');
  await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
  await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
  await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
}

/** `test` of harness `h` that, when a test fails, first takes a picture of
 *  each tab `tabs()` answers by label (`name` prefixes the files). */
export function testWithShots(h, name, tabs) {
  let failures = 0;
  return (title, fn, options) =>
    h.test(title, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, tab] of Object.entries(tabs())) if (tab) await tab.screenshot({ path: `${h.artifacts}/failed-${name}-${label}-${++failures}.png` }).catch(() => undefined);
        throw e;
      }
    }, options);
}

/** Registers `who` by command on harness `h`; answers its session token and user id. */
export async function registerByCommand(h, sql, who) {
  const reg = await h.backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(h.backend)) });
  h.assert(reg.ok, `registration refused: ${reg.error}`);
  return { token: reg.value?.token ?? reg.value?.session?.token, id: sql(`SELECT id FROM users WHERE email = '${who.email}'`) };
}

/** A check that every command of `commands` exists in the back end of harness
 *  `h`, each asked once per suite (a suite's `needs` runs before every test). */
export function commandsServed(h, commands) {
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await h.hasCommand(cmd));
    return known.get(cmd);
  };
  return async () => (await Promise.all(commands.map(has))).every(Boolean);
}

/** Opens the server channel of dedicated party `partyId` on tab `p` from the
 *  parties scope's list; answers the party screen's locator. */
export async function openPartyServer(p, T, partyId) {
  await p.click('[data-testid="scope-trigger"]');
  await p.click('[role="option"][data-scope="servers"]');
  const pane = p.locator('[data-testid="parties-pane"]:not([hidden])');
  await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
  const screen = pane.locator(`[data-testid="party-screen"][data-party-id="${partyId}"]`);
  await screen.locator('[data-testid="party-channel"][data-kind="dedicated"] .qzn-pch-open').click({ timeout: T });
  await screen.locator('[data-testid="server-sections"]').waitFor({ timeout: T });
  return screen;
}

/** A caller of harness `h`'s commands with the session token of `tokens[who]`:
 *  answers the value and fails with the command's own error. */
export function callerWith(h, tokens) {
  return async (who, cmd, args) => {
    const r = await h.backend(cmd, { token: tokens[who], ...args });
    h.assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };
}

/** Waits for `check` (a function answering true, e.g. on the database),
 *  polled every 250 ms; fails with `what` after `ms`. */
export async function waitUntil(h, what, check, ms) {
  const end = Date.now() + ms;
  // `check` may be a page check (async): its answer is awaited.
  while (!(await check())) {
    h.assert(Date.now() < end, `${what} after ${ms} ms`);
    await sleep(250);
  }
}

/** The watch of something that reaches its end by steps (a game's rounds,
 *  turns or rolls): a slow machine takes longer over each step, so the wait
 *  fails only when `ms` (on a quiet machine, as this run allows it) pass
 *  with no step at all, however many steps the whole takes. `see(mark)`
 *  notes what shows the progress now (a change of it is a step);
 *  `stalled()` answers whether the budget passed since the last one. */
export function progressWatch(ms) {
  let last = null;
  let until = Date.now() + budget(ms);
  return {
    see(mark) {
      const key = JSON.stringify(mark);
      if (key === last) return;
      last = key;
      until = Date.now() + budget(ms);
    },
    stalled: () => Date.now() >= until,
  };
}

/** Opens group `groupId`'s page on tab `p` from the group list `list`
 *  ("Mes groupes" or "Rejoints"), then its section `section` (by way of
 *  "Accueil", so the section opens anew). */
export async function openGroupSection(p, T, groupId, list, section) {
  await p.bringToFront();
  await closeToasts(p);
  await p.click('nav [data-tab="groupes"]');
  await waitShown(p, '[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  await p.getByRole('tab', { name: list }).click();
  await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
  await p.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
  const sections = p.getByRole('tablist', { name: 'Sections du groupe' });
  await sections.getByRole('tab', { name: 'Accueil', exact: true }).click();
  await sections.getByRole('tab', { name: section, exact: true }).click();
}

/** The Mini-Games hub and the room lobby of its Party games, on a user's tab. */
export function roomLobbyHelpers(h) {
  const { T } = h;
  /** The Mini-Games hub on tab `p`; a dialog an earlier step left open goes first, as a user would close it. */
  const openHub = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    for (let i = 0; i < 3 && (await p.locator('[role="dialog"]').count()); i++) await p.keyboard.press('Escape');
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="minigames"]');
    const hub = p.locator('[data-testid="minigames-hub"]');
    await hub.waitFor({ timeout: T });
    return hub;
  };
  /** The room lobby of `game` opened from its card (the Party tab lists it). */
  const openLobby = async (p, game) => {
    const hub = await openHub(p);
    await hub.locator('[data-testid="minigames-tab-party"]').click();
    await hub.locator(`[data-testid="minigame-play-${game}"]`).click();
    const lobby = p.locator('[data-testid="room-lobby"]');
    await lobby.waitFor({ timeout: T });
    return lobby;
  };
  /** Joins the room of `code` from `lobby`'s menu. */
  const joinByCode = async (lobby, code) => {
    await lobby.locator('[data-testid="room-join-code"]').click();
    await lobby.locator('[data-testid="room-code-input"]').fill(code);
    await lobby.locator('[data-testid="room-join-submit"]').click();
    await lobby.locator('[data-testid="room-members"]').waitFor({ timeout: T });
  };
  return { openHub, openLobby, joinByCode };
}
