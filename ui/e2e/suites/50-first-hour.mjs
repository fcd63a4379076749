// What a new user meets over a first hour: a second account on the same
// computer, a restart, a computer without a reachable keyring, a database
// that does not answer.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, freePort, openSignedOutTab, waitUntil } from '../support.mjs';

// How long a sign-in may take to say that the database cannot be reached:
// the pool gives up after its 3 s connect time-out, with room for a loaded
// machine.
const DB_DOWN_BOUND_MS = 8000;

// Local-storage names of what is kept per account: never under the plain
// name, always under the account's own key.
const PER_ACCOUNT = ['qu3nzo.presence', 'qu3nzo-profiles-v1', 'qu3nzo.trust.v1', 'qu3nzo.permissions.v2', 'qu3nzo.emoticons'];

/** Rows of `users` with this address, read straight from the database. */
function accountsWithEmail(dbUrl, email) {
  const u = new URL(dbUrl);
  const out = execFileSync('mariadb', [
    '-h', u.hostname, '-P', u.port, '-u', decodeURIComponent(u.username), `-p${decodeURIComponent(u.password)}`, '-N', '-B',
    u.pathname.slice(1), '-e', `SELECT COUNT(*) FROM users WHERE email = '${email.replace(/[^\w@.+-]/g, '')}'`,
  ]);
  return Number(String(out).trim());
}

export default async function firstHour(h) {
  const { test, page, context, assert, shot, T, account, newAccount, fillRegister, signedIn, openUserMenu, dbUrl, restartClient, startClient, currentUrl } = h;
  const onLayout = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;

  const checkedStatus = () => page.locator('[data-testid="status-menu"] [aria-checked="true"]').getAttribute('data-status');
  async function signOut(on = page) {
    await on.click('[data-testid="user-menu"]');
    await on.click('[data-testid="logout"]');
    await on.waitForSelector('[data-testid="login-form"]', { timeout: T });
  }
  async function signIn(who, on = page) {
    await on.fill('#login-email', who.email);
    await on.fill('#login-password', who.password);
    await on.click('[data-testid="login-form"] button[type="submit"]');
  }
  /** A fresh page of another client: its own origin, so the tutorial first. */
  async function openFresh(url) {
    const p = await context.newPage();
    await p.goto(url);
    await p.waitForSelector('[data-testid="onboarding"]', { timeout: T });
    await p.getByRole('button', { name: 'Passer', exact: true }).click();
    await p.waitForSelector('[data-testid="login-form"]', { timeout: T });
    return p;
  }

  await test("after a sign-out, another account starts with none of the first one's data", async () => {
    await openUserMenu();
    await page.click('[data-testid="status-menu"] [data-status="busy"]');
    await page.waitForSelector('[data-testid="user-menu-list"]', { state: 'detached', timeout: T });
    await signOut();
    const keys = await page.evaluate(() => Object.keys(localStorage));
    const plain = keys.filter((k) => PER_ACCOUNT.includes(k));
    assert(plain.length === 0, `kept for nobody in particular after sign-out: ${plain.join(', ')}`);
    assert(keys.some((k) => k.startsWith('qu3nzo.presence@')), `no status kept for the first account: ${keys.join(', ')}`);

    const second = newAccount('b');
    await page.getByRole('button', { name: 'Créer un compte' }).click();
    await page.waitForSelector('[data-testid="register-form"]', { timeout: T });
    await fillRegister(page, second);
    await page.click('[data-testid="register-form"] button[type="submit"]');
    await signedIn();
    await openUserMenu();
    const name = await page.locator('[data-testid="user-name"]').innerText();
    assert(name === second.pseudo, `the second account's menu shows ${name}`);
    assert((await checkedStatus()) === 'online', `the second account starts as ${await checkedStatus()}`);
    await shot('50-second-account');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid="user-menu-list"]', { state: 'detached', timeout: T });

    // Back to the first account: its own status comes back with it.
    await signOut();
    await signIn(account);
    await signedIn();
    await openUserMenu();
    assert((await checkedStatus()) === 'busy', `the first account came back as ${await checkedStatus()}`);
    await page.click('[data-testid="status-menu"] [data-status="online"]');
  }, { needs: onLayout });

  await test('a restart keeps the language, the finished tutorial and the palette', async () => {
    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('[data-testid="settings"]', { timeout: T });
    await page.click('[data-section="appearance"]');
    await page.selectOption('[data-testid="settings-language"]', 'en');
    await page.click('[data-palette="neon"]');
    const before = new URL(currentUrl()).origin;
    const next = await restartClient();
    assert(new URL(next).origin === before, `the page moved from ${before} to ${new URL(next).origin}`);
    // A new launch loads the page anew (the address differs only by its
    // fragment, which alone would not reload it).
    await page.goto('about:blank');
    await page.goto(next);
    await page.waitForSelector('[data-testid="splash"], [data-testid="main-layout"]', { timeout: T });
    await signedIn();
    await page.waitForSelector('[data-testid="ws-state"]', { timeout: T });
    assert((await page.locator('[data-testid="onboarding"]').count()) === 0, 'the tutorial came back after a restart');
    assert((await page.getAttribute('html', 'lang')) === 'en', `language ${await page.getAttribute('html', 'lang')}`);
    assert((await page.getAttribute('html', 'data-theme')) === 'neon', `palette ${await page.getAttribute('html', 'data-theme')}`);

    // The shell speaks English: status names, the real-time dot, the search footer.
    assert(/^Real-time/.test(await page.getAttribute('[data-testid="ws-state"]', 'title')), 'the real-time dot is not in English');
    await openUserMenu();
    const statuses = await page.locator('[data-testid="status-menu"] button').allInnerTexts();
    assert(statuses.map((s) => s.trim()).join('|') === 'Available|Away|Busy|Invisible', `status names ${statuses.join('|')}`);
    await page.keyboard.press('Escape');
    await page.fill('[data-testid="search-input"]', 'fps');
    const footer = await page.locator('[data-testid="search-footer"]').innerText();
    assert(footer.startsWith('“fps”'), `search footer ${footer}`);
    await shot('51-restarted-english');
    await page.press('[data-testid="search-input"]', 'Escape');

    await page.keyboard.press('Control+Comma');
    await page.click('[data-section="appearance"]');
    await page.click('[data-palette="cyber"]');
    await page.selectOption('[data-testid="settings-language"]', 'fr');
    await page.getByRole('button', { name: 'Retour' }).first().click();
  }, { needs: onLayout });

  await test('a new account hears of no trust level at its first sign-in, nor does the sign-in page after a restored session', async () => {
    // A client that never saw an account: the shared keyring's session shows
    // the layout once before the tab signs out, then a registration signs in
    // an account that starts at 100 ("Pillier") and has reached nothing yet.
    const fresh = await startClient({}, 'client-first-level');
    const p = await openSignedOutTab(h, fresh.url, 'first-level');
    try {
      const levelToasts = () => p.locator('.qzn-toasts .qzn-toast').filter({ hasText: 'Palier atteint' }).allInnerTexts();
      assert((await levelToasts()).length === 0, `the sign-in page tells of a level: ${await levelToasts()}`);
      await p.getByRole('button', { name: 'Créer un compte' }).click();
      await p.waitForSelector('[data-testid="register-form"]', { timeout: T });
      assert((await levelToasts()).length === 0, `the registration page tells of a level: ${await levelToasts()}`);
      const newcomer = newAccount('lv');
      await fillRegister(p, newcomer);
      await p.click('[data-testid="register-form"] button[type="submit"]');
      await p.waitForSelector('[data-testid="main-layout"]', { timeout: budget(60000) });
      // The layout notes the account's level when it shows; once that is
      // stored, a toast of it would be on screen.
      const noted = () => p.evaluate(() => Object.entries(localStorage).some(([k, v]) => k.startsWith('qu3nzo.trust.v1@') && v.includes('"lastSeenTier":"pillier"')));
      await waitUntil(h, 'the new account\'s level noted', noted, T);
      assert((await levelToasts()).length === 0, `the first sign-in tells of a level: ${await levelToasts()}`);
      await p.screenshot({ path: join(h.artifacts, '52-first-sign-in-no-level.png') });
    } finally {
      await p.close();
      await fresh.stop();
    }
  });

  await test('without a reachable keyring, registration and sign-in succeed with one warning and leave one account', async () => {
    const data = mkdtempSync(join(tmpdir(), 'qzn-e2e-nokeyring-'));
    const lone = await startClient({ DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/qzn-e2e-bus', XDG_DATA_HOME: data }, 'client-no-keyring');
    const p = await openFresh(lone.url);
    try {
      const third = newAccount('k');
      const warning = p.locator('.qzn-toast').filter({ hasText: 'Session non mémorisée' });
      await p.getByRole('button', { name: 'Créer un compte' }).click();
      await p.waitForSelector('[data-testid="register-form"]', { timeout: T });
      await fillRegister(p, third);
      await p.click('[data-testid="register-form"] button[type="submit"]');
      await p.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await warning.waitFor({ timeout: T });
      assert((await warning.innerText()).includes('Trousseau du système indisponible'), `warning says ${await warning.innerText()}`);
      assert((await p.locator('[data-variant="danger"]').count()) === 0, 'an error toast came with the registration');
      assert((await p.getByText('Session enregistrée sur cet ordinateur.').count()) === 0, 'a toast says the token was stored');
      await p.screenshot({ path: join(h.artifacts, '52-no-keyring-registered.png') });
      assert(accountsWithEmail(dbUrl, third.email) === 1, 'the registration did not leave exactly one account');

      await warning.getByRole('button', { name: 'Fermer' }).click();
      await signOut(p);
      await signIn(third, p);
      await p.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await warning.waitFor({ timeout: T });
      assert((await warning.count()) === 1, 'the warning shows more than once');
      assert((await p.locator('[data-variant="danger"]').count()) === 0, 'an error toast came with the sign-in');
    } finally {
      await p.close();
      await lone.stop();
      rmSync(data, { recursive: true, force: true });
    }
  });

  await test('with the database out of reach, sign-in says so in French within the bound', async () => {
    const data = mkdtempSync(join(tmpdir(), 'qzn-e2e-nodb-'));
    const port = await freePort();
    const cut = await startClient({ QZN_DB_URL: `mysql://qzn:qzn@127.0.0.1:${port}/absent`, XDG_DATA_HOME: data }, 'client-no-db');
    const p = await openFresh(cut.url);
    try {
      await signIn(account, p);
      const started = Date.now();
      const toast = p.locator('[data-variant="danger"]').filter({ hasText: 'Connexion impossible' });
      await toast.waitFor({ timeout: DB_DOWN_BOUND_MS + 10000 });
      const took = Date.now() - started;
      const text = await toast.locator('p').innerText();
      await p.screenshot({ path: join(h.artifacts, '53-database-down.png') });
      assert(/injoignable/.test(text), `the toast says "${text}"`);
      assert(!/pool|timed out|mysql|mariadb|connection/i.test(text), `the toast shows the technical cause: "${text}"`);
      assert(took < DB_DOWN_BOUND_MS, `the answer took ${took} ms`);
    } finally {
      await p.close();
      await cut.stop();
      rmSync(data, { recursive: true, force: true });
    }
  });
}
