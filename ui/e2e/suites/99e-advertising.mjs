// Advertising tried as new users would, one client process and page per
// person on one database. A opens the advertiser space signed out, signs in
// from there and registers "Acme SAS" (approved as staff would, through the
// dispatch), submits a creative and a campaign; S, a staff member, approves
// the campaign in the same space; B, a Contributor, turns ads on in
// "Publicités"; the impressions and clicks recorded as B reach A's
// "Métriques live" within its 5 s refresh and B's "Revenus"; on the 5th of
// the month, with his payout account validated, B's payout shows in his
// history; B saves his yearly statement and the PDF reads
// "Revenus créateur {year}".
//
// Payouts open on the 5th by the database's own date: when the test script
// started a server whose clock reads the 5th (QZN_TEST_DB_URL_DAY5, under
// faketime), the whole suite runs on a database of that server; otherwise on
// the run's database, and the payout step is skipped.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { budget, challengeFields, closeToasts, commandsServed, openSettingsSection, openSignedOutTab, openTabAt, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

/** The server arguments of the `mariadb` client for database URL `u`. */
function serverArgs(u) {
  return ['-h', u.hostname, '-P', u.port || '3306', '-u', decodeURIComponent(u.username), `-p${decodeURIComponent(u.password)}`];
}

/** A fresh database on the day-5 server, with the base schema; answers its URL. */
function dayFiveDatabase(root, base) {
  const u = new URL(base);
  const name = `qzn_ui_e2e_ads_${Date.now().toString(36)}`;
  execFileSync('mariadb', [...serverArgs(u), '-e', `CREATE DATABASE ${name} CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci`]);
  execFileSync('mariadb', [...serverArgs(u), name], { input: readFileSync(join(root, 'db/schema.sql')) });
  u.pathname = `/${name}`;
  return u.toString();
}

export default async function advertising(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const root = resolve(artifacts, '../..');
  const day5 = process.env.QZN_TEST_DB_URL_DAY5 ?? '';
  let adsDb = dbUrl;
  let onTheFifth = false;
  const people = { a: newAccount('p99ea'), b: newAccount('p99eb'), s: newAccount('p99es') };
  const ids = {};
  const tokens = {};
  const tabs = {};
  const clients = {};
  const state = { advertiserId: 0, campaignId: 0, creativeId: 0, payoutId: 0 };
  const test = testWithShots(h, '99e-advertising', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  let sql = sqlRunner(dbUrl);

  // The suite's own client answers the dispatch calls made as staff would.
  const call = async (cmd, args) => {
    const { origin, key } = clients.a;
    const res = await fetch(`${origin}/invoke/${cmd}`, { method: 'POST', headers: { 'X-Qzn-Key': key, 'Content-Type': 'application/json' }, body: JSON.stringify(args ?? {}) });
    return res.json();
  };
  const as = async (who, cmd, args) => {
    const r = await call(cmd, { token: tokens[who], ...args });
    assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };
  const served = commandsServed(h, ['ad_advertiser_register', 'ad_campaign_create', 'ad_impression_record', 'ad_streamer_revenue_summary', 'ad_payout_request', 'ad_yearly_tax_summary']);
  const ready = () => async () => !!(tabs.a && tabs.b && tabs.s);
  const started = () => async () => !!state.campaignId && (await ready()());

  const startClient = async (label) => {
    const c = await h.startClient({ QZN_DB_URL: adsDb }, label);
    const u = new URL(c.url);
    return { ...c, origin: u.origin, key: u.hash.replace('#key=', '') };
  };

  /** A signed-out tab of `client` that reaches the advertiser space from
   *  the sign-in screen, signs in there as `who` and lands in the space. */
  const signInFromSpace = async (client, who, label) => {
    const tab = await openSignedOutTab(h, client.url, label);
    // Kept at once, so a failure below leaves its screenshot.
    tabs[label] = tab;
    tab.on('close', () => client.stop().catch(() => undefined));
    await tab.getByRole('button', { name: 'Espace annonceurs' }).click();
    const out = tab.locator('[data-testid="ads-signed-out"]');
    await out.getByText('Connecte-toi pour soumettre une campagne').waitFor({ timeout: T });
    await shotOf(tab, `99e-${label}-signed-out`);
    await out.locator('[data-testid="ads-sign-in"]').click();
    await tab.fill('#login-email', who.email);
    await tab.fill('#login-password', who.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"] [data-testid="ads-space"]', { timeout: T });
    await closeToasts(tab);
    return tab;
  };

  const openSection = (tab, section, testid) => openSettingsSection(h, tab, section, testid);

  /** Opens the advertiser space anew (its lists load when it opens) from
   *  Settings › Publicités, as a signed-in user comes back to it. */
  const openSpace = async (tab) => {
    await openSection(tab, 'streamerads', 'ads-open-space');
    await tab.click('[data-testid="ads-open-space"]');
    const space = tab.locator('[data-testid="ads-space"]');
    await space.waitFor({ timeout: T });
    return space;
  };
  const tileValue = async (scope, testid) => (await scope.locator(`[data-testid="${testid}"] strong`).innerText()).trim();

  await test('three people on one database (the 5th of the month when the test script has such a server): A, B Contributor, S staff', async () => {
    if (day5) {
      adsDb = dayFiveDatabase(root, day5);
      onTheFifth = true;
    }
    sql = sqlRunner(adsDb);
    if (onTheFifth) assert(sql('SELECT DAY(CURDATE())') === '5', `the day-5 server reads day ${sql('SELECT DAY(CURDATE())')}`);
    clients.a = await startClient('client-p99e-a');
    for (const k of Object.keys(people)) {
      const who = people[k];
      const reg = await call('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(call)) });
      assert(reg.ok, `registration of ${k} refused: ${reg.error}`);
      tokens[k] = reg.value?.token ?? reg.value?.session?.token;
      ids[k] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
    }
    sql(`UPDATE users SET tier = 'contributor' WHERE id = ${ids.b}`);
    sql(`UPDATE users SET staff_role = 'admin' WHERE id = ${ids.s}`);
    tabs.a = await signInFromSpace(clients.a, people.a, 'a');
    clients.b = await startClient('client-p99e-b');
    // B was made a Contributor today: his device keeps the promotion's date,
    // so the client's own rule (a Contributor without activity for a week
    // goes back to Normal) leaves him his tier.
    const promoted = JSON.stringify({ state: { tier: 'contributor', staffRole: null, overrides: {}, trustScore: 50, lastPromotionAt: Date.now(), subscriptionActive: false }, version: 0 });
    const init = `localStorage.setItem(${JSON.stringify(`qu3nzo.permissions.v2@${ids.b}`)}, ${JSON.stringify(promoted)});`;
    tabs.b = await openTabAt(h, clients.b.url, people.b, 'client-p99e-b', { init });
    tabs.b.on('close', () => clients.b.stop().catch(() => undefined));
    clients.s = await startClient('client-p99e-s');
    tabs.s = await signInFromSpace(clients.s, people.s, 's');
  }, { needs: served });

  await test('A registers "Acme SAS" from the space; once approved its dashboard and forms open', async () => {
    const space = tabs.a.locator('[data-testid="ads-space"]');
    const form = space.locator('[data-testid="ads-onboarding"]');
    await form.locator('[data-testid="ads-onboard-company"] input, input[data-testid="ads-onboard-company"]').first().fill('Acme SAS');
    await form.locator('[data-testid="ads-onboard-email"] input, input[data-testid="ads-onboard-email"]').first().fill(`contact-${people.a.pseudo}@acme.test`);
    await form.locator('[data-testid="ads-onboard-sector"] input, input[data-testid="ads-onboard-sector"]').first().fill('Gaming hardware');
    await form.locator('[data-testid="ads-onboard-submit"]').click();
    await until('the advertiser row', () => sql(`SELECT COUNT(*) FROM ad_advertisers WHERE owner_user_id = ${ids.a}`) === '1');
    state.advertiserId = Number(sql(`SELECT id FROM ad_advertisers WHERE owner_user_id = ${ids.a}`));
    const entry = space.locator(`[data-testid="ads-advertiser-${state.advertiserId}"]`);
    await entry.getByText('Acme SAS').waitFor({ timeout: T });
    assert((await entry.locator('[data-status]').getAttribute('data-status')) === 'pending_review', `new advertiser shows ${await entry.innerText()}`);
    await shotOf(tabs.a, '99e-advertiser-pending');
    await as('s', 'ad_advertiser_review', { advertiserId: state.advertiserId, approve: true });
    // The space reads its list anew when opened again.
    await openSpace(tabs.a);
    await space.locator(`[data-testid="ads-advertiser-${state.advertiserId}"] [data-status="approved"]`).waitFor({ timeout: T });
    await space.locator('[data-testid="ads-dashboard"]').waitFor({ timeout: T });
  }, { needs: ready() });

  await test('A submits a banner creative and a banner campaign; both wait for review', async () => {
    const space = tabs.a.locator('[data-testid="ads-space"]');
    const fillIn = (scope, testid, value) => scope.locator(`input[data-testid="${testid}"], [data-testid="${testid}"] input`).first().fill(value);
    const cf = space.locator('[data-testid="ads-creative-form"]');
    await fillIn(cf, 'ads-creative-name', 'Clavier Acme');
    await cf.locator('[data-testid="ads-creative-format"]').selectOption('banner');
    await cf.locator('[data-testid="ads-creative-copy"]').fill('Le clavier des champions');
    await cf.locator('[data-testid="ads-creative-submit"]').click();
    await space.locator('[data-testid="ads-creative-list"]').getByText('Clavier Acme').waitFor({ timeout: T });
    state.creativeId = Number(sql(`SELECT id FROM ad_creatives WHERE advertiser_id = ${state.advertiserId}`));

    const now = new Date();
    const first = `${now.getUTCFullYear()}-${String(now.getUTCMonth() + 1).padStart(2, '0')}-01`;
    const later = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + 2, 0)).toISOString().slice(0, 10);
    const f = space.locator('[data-testid="ads-campaign-form"]');
    await fillIn(f, 'ads-campaign-name', 'Rentrée Acme');
    await f.locator('[data-testid="ads-campaign-format"]').selectOption('banner');
    await f.locator('[data-testid="ads-campaign-category"]').selectOption('gaming_hardware');
    await fillIn(f, 'ads-campaign-budget', '100');
    await fillIn(f, 'ads-campaign-cpm', '25');
    await fillIn(f, 'ads-campaign-cpc', '3');
    await fillIn(f, 'ads-campaign-start', first);
    await fillIn(f, 'ads-campaign-end', later);
    await f.locator('[data-testid="ads-campaign-submit"]').click();
    await until('the campaign row', () => sql(`SELECT COUNT(*) FROM ad_campaigns WHERE advertiser_id = ${state.advertiserId}`) === '1');
    state.campaignId = Number(sql(`SELECT id FROM ad_campaigns WHERE advertiser_id = ${state.advertiserId}`));
    const row = space.locator(`[data-testid="ads-campaign-${state.campaignId}"]`);
    await row.getByText('Rentrée Acme').waitFor({ timeout: T });
    assert(sql(`SELECT CONCAT(status, ' ', budget_total_cents, ' ', cpm_cents, ' ', cpc_cents) FROM ad_campaigns WHERE id = ${state.campaignId}`) === 'pending_review 10000 2500 300', 'campaign stored with other figures');
    // Its owner cannot approve it himself.
    await row.locator(`[data-testid="ads-campaign-resume-${state.campaignId}"]`).click();
    await tabs.a.getByText('Accès refusé : staff Qu3nzo requis.').first().waitFor({ timeout: T });
    assert(sql(`SELECT status FROM ad_campaigns WHERE id = ${state.campaignId}`) === 'pending_review', 'the owner approved his own campaign');
    await shotOf(tabs.a, '99e-campaign-pending');
  }, { needs: ready() });

  await test('S sees every advertiser in the space and approves the campaign', async () => {
    const space = await openSpace(tabs.s);
    await space.locator(`[data-testid="ads-advertiser-${state.advertiserId}"]`).click({ timeout: T });
    const row = space.locator(`[data-testid="ads-campaign-${state.campaignId}"]`);
    const approve = row.locator(`[data-testid="ads-campaign-resume-${state.campaignId}"]`);
    await approve.getByText('Approuver').waitFor({ timeout: T });
    await shotOf(tabs.s, '99e-staff-space');
    await approve.click();
    await row.locator('[data-status="approved"]').waitFor({ timeout: T });
    assert(sql(`SELECT reviewed_by FROM ad_campaigns WHERE id = ${state.campaignId}`) === String(ids.s), 'approval not written as S');
  }, { needs: started() });

  await test('B turns ads on in "Publicités" and is served the campaign', async () => {
    const prefs = await openSection(tabs.b, 'streamerads', 'ads-prefs');
    await prefs.locator('[data-testid="ads-prefs-share"]').getByText('Part des revenus : 75 % (Contributeur)').waitFor({ timeout: T });
    const enabled = prefs.locator('[data-testid="ads-prefs-enabled"]');
    await until('the preferences loaded', async () => await enabled.isEnabled());
    if (!(await enabled.isChecked())) await enabled.check();
    await prefs.locator('[data-testid="ads-prefs-save"]').click();
    await until('the opt-in row', () => sql(`SELECT COUNT(*) FROM streamer_ad_prefs WHERE user_id = ${ids.b} AND enabled = 1`) === '1');
    await shotOf(tabs.b, '99e-prefs');
    const slot = await as('b', 'ad_serve_for_slot', { format: 'banner', viewerCountry: 'FR' });
    assert(JSON.stringify(slot).includes(`${state.campaignId}`), `slot served ${JSON.stringify(slot)}`);
  }, { needs: started() });

  await test('events recorded as B show in A\'s "Métriques live" within its 5 s refresh and in B\'s "Revenus"', async () => {
    const space = await openSpace(tabs.a);
    await space.locator(`[data-testid="ads-campaign-metrics-${state.campaignId}"]`).click({ timeout: T });
    const metrics = tabs.a.locator('[data-testid="ads-metrics"]');
    await metrics.locator('[data-testid="ads-metrics-impressions"]').waitFor({ timeout: T });
    assert((await tileValue(metrics, 'ads-metrics-impressions')) === '0', 'impressions before any event');
    for (let i = 0; i < 4; i++) await as('b', 'ad_impression_record', { campaignId: state.campaignId, viewerCountry: 'FR', viewerFpHash: `fp-99e-${i}` });
    // A repeat of one viewer is recorded and paid nothing.
    const repeat = await as('b', 'ad_impression_record', { campaignId: state.campaignId, viewerCountry: 'FR', viewerFpHash: 'fp-99e-0' });
    assert(repeat.revenue_streamer_cents === 0 && repeat.fraud_flag === true, `repeat answered ${JSON.stringify(repeat)}`);
    for (let i = 0; i < 3; i++) {
      const click = await as('b', 'ad_click_record', { campaignId: state.campaignId, viewerFpHash: `fp-99e-${i}` });
      assert(click.revenue_streamer_cents === 225, `click paid ${JSON.stringify(click)}`);
    }
    const since = Date.now();
    // The repeat is kept out of the advertiser's figures.
    await until('the live impressions', async () => (await tileValue(metrics, 'ads-metrics-impressions')) === '4', budget(7000));
    assert(Date.now() - since < 6500, 'the live figures took longer than their refresh');
    assert((await tileValue(metrics, 'ads-metrics-clicks')) === '3', 'live clicks');
    // 4 × 2 cents + 3 × 3 €.
    assert((await tileValue(metrics, 'ads-metrics-spend')).replace(/\s/g, ' ').startsWith('9,08'), `spend ${await tileValue(metrics, 'ads-metrics-spend')}`);
    await shotOf(tabs.a, '99e-live-metrics');
    await tabs.a.keyboard.press('Escape');
    await metrics.waitFor({ state: 'detached', timeout: T });

    const revenue = await openSection(tabs.b, 'streamerrevenue', 'ads-revenue');
    // 4 × 1 cent (75 % of 2, rounded down) + 3 × 2.25 €.
    await revenue.locator('[data-testid="ads-revenue-balance"]').getByText(/6,79/).waitFor({ timeout: T });
    await revenue.locator('[data-testid="ads-revenue-top"]').getByText(/Rentrée Acme/).waitFor({ timeout: T });
    await shotOf(tabs.b, '99e-revenue');
  }, { needs: started() });

  await test('on the 5th, with his payout account validated, B\'s payout shows in his history', async () => {
    const revenue = await openSection(tabs.b, 'streamerrevenue', 'ads-revenue');
    // The payment service's status is read over https, which this build has
    // not: the page says what is missing instead of offering the button.
    await revenue.locator('[data-testid="ads-payout-reason"]').getByText('Configure ton compte de versement Stripe ci-dessus pour être payé.').waitFor({ timeout: T });
    // The payment service validates the account and takes the request.
    sql(`INSERT INTO creator_accounts (user_id, stripe_account_id, payouts_enabled) VALUES (${ids.b}, 'acct_e2e99e', 1)`);
    const summary = await as('b', 'ad_streamer_revenue_summary', {});
    assert(summary.payout_open_today === true && summary.balance_cents === 679, `summary ${JSON.stringify(summary)}`);
    const over = await call('ad_payout_request', { token: tokens.b, method: 'stripe_connect', amountCents: 680 });
    assert(!over.ok && over.error === 'Montant demandé supérieur au solde disponible.', `over the balance: ${JSON.stringify(over)}`);
    state.payoutId = await as('b', 'ad_payout_request', { method: ' Stripe_Connect ', amountCents: 679 });
    await tabs.b.getByRole('button', { name: 'Retour' }).first().click();
    const again = await openSection(tabs.b, 'streamerrevenue', 'ads-revenue');
    const row = again.locator(`[data-testid="ads-payout-${state.payoutId}"]`);
    await row.waitFor({ timeout: T });
    assert(/6,79/.test(await row.innerText()) && (await row.innerText()).includes('pending'), `history row ${await row.innerText()}`);
    await again.locator('[data-testid="ads-revenue-balance"]').getByText(/0,00/).waitFor({ timeout: T });
    await shotOf(tabs.b, '99e-payout');
  }, { needs: async () => onTheFifth && (await started()()) });

  await test('B saves his yearly statement as a PDF that reads "Revenus créateur {year}"', async () => {
    const revenue = await openSection(tabs.b, 'streamerrevenue', 'ads-revenue');
    const year = await revenue.locator('[data-testid="ads-year"]').inputValue();
    const [download] = await Promise.all([tabs.b.waitForEvent('download', { timeout: T }), revenue.locator('[data-testid="ads-export-pdf"]').click()]);
    const path = join(artifacts, `99e-${download.suggestedFilename() || 'statement.pdf'}`);
    await download.saveAs(path);
    assert(readFileSync(path).subarray(0, 5).toString() === '%PDF-', 'the statement is not a PDF');
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
    assert(text.includes(`Revenus créateur ${year}`), `statement text: ${text.slice(0, 300)}`);
    assert(text.includes(people.b.pseudo), 'the statement does not name B');
    await shotOf(tabs.b, '99e-statement-saved');
  }, { needs: started() });

  for (const k of ['a', 'b', 's']) if (tabs[k]) await tabs[k].close().catch(() => undefined);
  await h.page.bringToFront().catch(() => undefined);
}
