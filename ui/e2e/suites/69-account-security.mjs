// Account security and privacy as new users would try them: enrolling
// two-factor sign-in from the secret shown (the code computed here), asking
// for it at sign-in and signing in again with a code; exporting the personal
// data and reading the saved file; linking Steam through a stand-in of its
// sign-in and unlinking; an OAuth provider without client id; a verification
// request approved by a staff member in his own client; deleting the account.
import { createHmac } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { budget, challengeFields, closeToasts as closeAll, sqlRunner } from '../support.mjs';

/** RFC 4648 Base32 to bytes. */
function base32(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of text.replace(/=+$/, '').toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const out = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) out.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(out);
}

/** The six-digit TOTP code of `secret` for the 30-second step `step`. */
export function totp(secret, step) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', base32(secret)).update(counter).digest();
  const at = mac[mac.length - 1] & 0x0f;
  const n = ((mac[at] & 0x7f) << 24) | (mac[at + 1] << 16) | (mac[at + 2] << 8) | mac[at + 3];
  return String(n % 1_000_000).padStart(6, '0');
}
const stepNow = () => Math.floor(Date.now() / 30_000);

// The system browser is replaced by the test script that follows the sign-in
// address; Steam by the stand-in below, on loopback.
const browserStandin = resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/support/browser_standin.py');
const STEAM_ID = '76561197960287930';

/** A stand-in of Steam's OpenID sign-in, its verification and the public
 *  profile: the sign-in page sends the browser straight back signed in. */
async function steamStandin() {
  const server = createServer((req, res) => {
    const u = new URL(req.url, 'http://127.0.0.1');
    if (u.pathname === '/openid/login' && req.method === 'GET') {
      const back = new URL(u.searchParams.get('openid.return_to'));
      const claimed = `${base}/openid/id/${STEAM_ID}`;
      const answer = {
        'openid.ns': 'http://specs.openid.net/auth/2.0', 'openid.mode': 'id_res', 'openid.op_endpoint': `${base}/openid/login`,
        'openid.claimed_id': claimed, 'openid.identity': claimed, 'openid.return_to': back.href, 'openid.response_nonce': `${new Date().toISOString().slice(0, 19)}Zx`,
        'openid.assoc_handle': '1234567890', 'openid.signed': 'signed,op_endpoint,claimed_id,identity,return_to,response_nonce,assoc_handle', 'openid.sig': 'c2lnbmF0dXJl',
      };
      for (const [k, v] of Object.entries(answer)) back.searchParams.set(k, v);
      res.writeHead(302, { Location: back.href });
      res.end();
    } else if (u.pathname === '/openid/login' && req.method === 'POST') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end('ns:http://specs.openid.net/auth/2.0\nis_valid:true\n');
    } else if (u.pathname.startsWith(`/profiles/${STEAM_ID}`)) {
      res.writeHead(200, { 'Content-Type': 'text/xml' });
      res.end(`<?xml version="1.0"?><profile><steamID64>${STEAM_ID}</steamID64><steamID><![CDATA[Gabe <Newell>]]></steamID></profile>`);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, close: () => server.close() };
}

// Toasts of a page in the background never settle: it comes to the front first.
async function closeToasts(p) {
  await p.bringToFront();
  await closeAll(p);
}

export default async function accountSecurity(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needsOf = (...commands) => async () => (await Promise.all(['auth_login', 'auth_register', ...commands].map(has))).every(Boolean);
  let failures = 0;
  let tab = null;
  let second = null;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        await page.screenshot({ path: join(artifacts, `failed-account-${++failures}.png`) }).catch(() => undefined);
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-account-tab-${failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const a = newAccount('sa');
  const staff = newAccount('ss');
  const register = async (who) => {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    return sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  };
  const signOut = async (p) => {
    await p.waitForSelector('[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await p.locator('[data-testid="main-layout"]').count()) > 0) {
      await closeToasts(p);
      await p.click('[data-testid="user-menu"]');
      await p.click('[data-testid="logout"]');
    }
    await p.waitForSelector('[data-testid="login-form"]', { timeout: T });
  };
  const submitLogin = async (p, who) => {
    await p.fill('#login-email', who.email);
    await p.fill('#login-password', who.password);
    await p.click('[data-testid="login-form"] button[type="submit"]');
  };
  // Each code is taken once: a sign-in asking for one gets the code of a step
  // after the last one used, waiting for that step when it lies too far ahead.
  let enrolStep = 0;
  let secret = '';
  const nextCode = async (p) => {
    while (enrolStep + 1 > stepNow() + 1) await p.waitForTimeout(500);
    enrolStep = Math.max(stepNow(), enrolStep + 1);
    return totp(secret, enrolStep);
  };
  const signIn = async (p, who) => {
    await signOut(p);
    await submitLogin(p, who);
    await p.waitForSelector('[data-testid="main-layout"], .qzn-auth-card h1:text("Vérification 2FA")', { timeout: T });
    if ((await p.locator('[data-testid="main-layout"]').count()) === 0 && secret) {
      await p.getByLabel('Code').fill(await nextCode(p));
      await p.getByRole('button', { name: 'Valider et continuer' }).click();
    }
    await p.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await closeToasts(p);
  };
  const leave = async (p) => {
    for (let i = 0; i < 2; i++) {
      const back = p.locator('.qzn-backbar button');
      if ((await back.count()) > 0) await back.first().click();
    }
  };
  const openSection = async (p, id) => {
    await leave(p);
    await p.keyboard.press('Control+Comma');
    await p.click(`[data-section="${id}"]`);
    await p.waitForSelector(`[data-testid="settings-section-${id}"]`, { timeout: T });
  };
  let steam = null;
  const openSecondClient = async () => {
    if (tab) return;
    steam = await steamStandin();
    second = await h.startClient({ QZN_STEAM_COMMUNITY_URL: steam.base, QZN_BROWSER: browserStandin }, 'client-account-b');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[account tab] ${e}`));
    await tab.goto(second.url);
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
  };

  let aId = '';

  await test('a new user enrols two-factor sign-in from the secret shown and asks for it at sign-in', async () => {
    aId = await register(a);
    await signIn(page, a);
    await openSection(page, 'privacy');
    const box = page.locator('[data-testid="twofa"]');
    await box.scrollIntoViewIfNeeded();
    await page.click('[data-testid="twofa-setup"]');
    secret = (await page.locator('[data-testid="twofa-secret"]').innerText()).trim();
    assert(/^[A-Z2-7]{16,}$/.test(secret), `secret shown: ${secret}`);
    await page.locator('[data-testid="twofa-enrol"] img').waitFor({ timeout: T });
    await shotOf(page, '69-2fa-enrol');
    // A wrong code keeps the step open with its error under the field.
    await page.fill('#twofa-code', '000000');
    await page.click('[data-testid="twofa-activate"]');
    await page.locator('[data-testid="twofa-enrol"] .qzn-field-error').waitFor({ timeout: T });
    enrolStep = stepNow();
    const code = totp(secret, enrolStep);
    await page.fill('#twofa-code', `${code.slice(0, 2)} ${code.slice(2, 4)} ${code.slice(4)}`);
    await page.click('[data-testid="twofa-activate"]');
    await toast(page, '2FA activée').waitFor({ timeout: T });
    await page.locator('[data-testid="twofa"][data-enrolled="true"]').waitFor({ timeout: T });
    await page.check('[data-testid="twofa-login-required"]');
    await toast(page, 'Connexion avec 2FA').waitFor({ timeout: T });
    await shotOf(page, '69-2fa-enrolled');
    // Still on after a reload.
    await page.reload();
    await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await openSection(page, 'privacy');
    await page.locator('[data-testid="twofa-login-required"]:checked').waitFor({ timeout: T });
  }, { needs: needsOf('auth_2fa_status', 'auth_2fa_generate_secret', 'auth_2fa_enroll', 'auth_2fa_set_login_required') });

  await test('signing in again asks for the code and opens the session with it', async () => {
    assert(secret, 'no secret enrolled');
    await leave(page);
    await signOut(page);
    await submitLogin(page, a);
    await page.getByRole('heading', { name: 'Vérification 2FA' }).waitFor({ timeout: T });
    await shotOf(page, '69-2fa-login');
    // A code of a step already used is refused; the next one is taken.
    await page.getByLabel('Code').fill(await nextCode(page));
    await page.getByRole('button', { name: 'Valider et continuer' }).click();
    await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await closeToasts(page);
  }, { needs: async () => !!secret });

  await test('the personal data export is saved as a JSON file the user can read', async () => {
    await openSection(page, 'privacy');
    await page.locator('[data-testid="gdpr"]').scrollIntoViewIfNeeded();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: T }), page.click('[data-testid="gdpr-export"]')]);
    await toast(page, 'Export téléchargé').waitFor({ timeout: T });
    const name = download.suggestedFilename();
    assert(new RegExp(`^qu3nzo-export-${aId}-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}Z\\.json$`).test(name), `export file name: ${name}`);
    const path = join(artifacts, name);
    await download.saveAs(path);
    const text = readFileSync(path, 'utf8');
    const data = JSON.parse(text);
    assert(String(data.user_id) === aId, `export of user ${data.user_id}`);
    assert(data.data && typeof data.data === 'object', 'export without data');
    assert(text.includes('\n  "'), 'export not indented by two');
    assert(JSON.stringify(data.data).includes(a.email), 'the export misses the account e-mail');
    await shotOf(page, '69-export');
  }, { needs: needsOf('gdpr_export_user_data') });

  await test('an OAuth provider without client id shows the preview warning and opens nothing', async () => {
    await openSection(page, 'games');
    const pages = page.context().pages().length;
    await page.locator('[data-testid="verified-links"] [data-provider="epic"] button').click();
    await toast(page, 'OAuth en preview').waitFor({ timeout: T });
    await page.locator('[data-testid="verified-links"] [data-provider="psn"] button').click();
    await toast(page, 'PSN — flux manuel').waitFor({ timeout: T });
    assert(page.context().pages().length === pages, 'a page was opened');
    await shotOf(page, '69-oauth-preview');
    await closeToasts(page);
  }, { needs: needsOf('social_links_list', 'social_links_oauth_start') });

  await test('Steam links through its sign-in in the browser and unlinks', async () => {
    await openSecondClient();
    await signIn(tab, a);
    await openSection(tab, 'games');
    const row = tab.locator('[data-testid="verified-links"] [data-provider="steam"]');
    await row.locator('button').click();
    await toast(tab, 'Steam connecté').waitFor({ timeout: budget(30000) });
    await tab.locator('[data-provider="steam"][data-linked="true"]').getByText('Gabe <Newell>').waitFor({ timeout: T });
    assert(sql(`SELECT external_id FROM user_social_links WHERE user_id = ${aId} AND provider = 'steam'`) === STEAM_ID, 'no Steam link stored');
    await shotOf(tab, '69-steam-linked');
    // The other client of the same user sees it once the section reloads.
    await openSection(page, 'games');
    await page.locator('[data-provider="steam"][data-linked="true"]').waitFor({ timeout: T });
    await tab.locator('[data-provider="steam"] button', { hasText: 'Délier' }).click();
    await toast(tab, 'Lien retiré').waitFor({ timeout: T });
    await tab.locator('[data-provider="steam"][data-linked="false"]').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM user_social_links WHERE user_id = ${aId}`) === '0', 'the Steam link stayed');
    await closeToasts(tab);
    await leave(tab);
  }, { needs: async () => !!aId && existsSync(browserStandin) && (await needsOf('steam_openid_login', 'social_links_unlink', 'social_links_list')()) });

  await test('a verification request approved by a staff member makes the requester Official', async () => {
    await openSection(page, 'trust');
    await page.click('[data-testid="open-verifications"]');
    const form = page.locator('[data-testid="verif-form"]');
    await form.waitFor({ timeout: T });
    await page.selectOption('[data-testid="verif-category"]', 'pro-player');
    await page.fill('#verif-link', 'https://twitch.tv/zed');
    await page.fill('#verif-reason', 'Joueur pro depuis 2019, trois titres nationaux.');
    await page.click('[data-testid="verif-submit"]');
    await toast(page, 'Demande envoyée').waitFor({ timeout: T });
    await page.locator('[data-testid="verif-pending"]').waitFor({ timeout: T });
    await shotOf(page, '69-verif-pending');
    const requestId = sql(`SELECT id FROM verification_requests WHERE user_id = ${aId} AND status = 'pending'`);
    assert(/^\d+$/.test(requestId), `request ${requestId}`);
    // The staff member reviews it in his own client.
    await register(staff);
    sql(`UPDATE users SET staff_role = 'admin' WHERE email = '${staff.email}'`);
    await openSecondClient();
    await signIn(tab, staff);
    await openSection(tab, 'trust');
    await tab.click('[data-testid="open-verifications"]');
    await tab.getByRole('tab', { name: /Admin/ }).click();
    const row = tab.locator(`[data-testid="verif-admin-list"] [data-request-id="${requestId}"]`);
    await row.waitFor({ timeout: T });
    await shotOf(tab, '69-verif-admin');
    await row.locator('[data-testid="verif-approve"]').click();
    await toast(tab, `${a.pseudo} promu Officiel`).waitFor({ timeout: T });
    await tab.locator(`[data-request-id="${requestId}"][data-status="approved"]`).waitFor({ timeout: T });
    assert(sql(`SELECT tier FROM users WHERE id = ${aId}`) === 'official', 'the requester is not official');
    // The requester sees it when he signs in again. (Both clients of the run
    // share one credential store: a reload would restore the staff member's
    // session, the last one stored.)
    await signIn(page, a);
    await openSection(page, 'trust');
    // The tier is read again at start: an official account is offered verification no more.
    await page.locator('[data-testid="settings-trust"]').waitFor({ timeout: T });
    await page.locator('[data-testid="open-verifications"]').waitFor({ state: 'detached', timeout: T });
    await closeToasts(tab);
    await leave(tab);
  }, { needs: needsOf('verification_submit', 'verification_my_latest', 'verification_list_admin', 'verification_approve') });

  await test('deleting the account needs the password, signs out and refuses the old password', async () => {
    await openSection(page, 'privacy');
    await page.locator('[data-testid="gdpr"]').scrollIntoViewIfNeeded();
    await page.click('[data-testid="gdpr-delete"]');
    const dialog = page.getByRole('dialog', { name: 'Supprimer mon compte' });
    await dialog.waitFor({ timeout: T });
    // Escape closes it and forgets the password.
    await page.fill('#gdpr-delete-password', 'pas-le-bon');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: T });
    await page.click('[data-testid="gdpr-delete"]');
    assert((await page.inputValue('#gdpr-delete-password')) === '', 'the password stayed after closing');
    await page.fill('#gdpr-delete-password', 'pas-le-bon');
    await page.click('[data-testid="gdpr-delete-confirm"]');
    await toast(page, 'Suppression impossible').waitFor({ timeout: T });
    assert(sql(`SELECT email FROM users WHERE id = ${aId}`) === a.email, 'a wrong password changed the account');
    await page.fill('#gdpr-delete-password', a.password);
    await shotOf(page, '69-delete-dialog');
    await page.click('[data-testid="gdpr-delete-confirm"]');
    await toast(page, 'Compte supprimé').waitFor({ timeout: T });
    await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await shotOf(page, '69-deleted');
    await closeToasts(page);
    const refused = await backend('auth_login', { email: a.email, password: a.password, ...(await challengeFields(backend)) });
    assert(refused.ok === false, 'the old password still signs in');
  }, { needs: needsOf('gdpr_delete_account') });

  // The page goes back to the run's own account for the suites after this one.
  await test('the run account signs in again', async () => {
    await settle();
    await signIn(page, account);
  }, { needs: needsOf() });

  async function settle() {
    for (let i = 0; i < 3 && (await page.locator('[role="dialog"]').count()) > 0; i++) await page.keyboard.press('Escape');
    await closeToasts(page);
  }
  if (tab) await tab.close().catch(() => undefined);
  if (second) await second.stop();
  if (steam) steam.close();
}
