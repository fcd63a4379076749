// The staff console tried as staff would, one client process and page per
// person on one database: an account whose staff role was taken away sees
// "Accès staff Qu3nzo requis" and is refused by the back end; a moderator
// sees "Gérer" only on his own row and on non-staff accounts; an admin bans
// and unbans an account, resolves a report at gravity 2 (the target loses 10
// trust), claims and resolves a support ticket (its author sees "Résolu"),
// approves an advertiser, creates an offer a Contributor then finds, filters
// the audit log, opens a dossier by id and adds a banned word that refuses
// another client's post once that client's list is due (30 s); the health
// banner follows a new account.
import { budget, challengeFields, closeToasts, commandsServed, openTabAt, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

export default async function staffConsole(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const tag = Date.now().toString(36).slice(-5);
  // s: admin, m: moderator, u: a user (reporter, ticket author, advertiser),
  // v: the account acted upon, c: a Contributor.
  const people = { s: newAccount('p99gs'), m: newAccount('p99gm'), u: newAccount('p99gu'), v: newAccount('p99gv'), c: newAccount('p99gc') };
  const ids = {};
  const tokens = {};
  const tabs = {};
  const test = testWithShots(h, '99g-staff-console', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const as = async (who, cmd, args) => {
    const r = await h.backend(cmd, { token: tokens[who], ...args });
    assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };
  const served = commandsServed(h, ['admin_list_users', 'admin_user_dossier', 'admin_audit_log_list', 'support_ticket_claim', 'ad_offer_create', 'admin_banned_words_add']);
  const ready = () => async () => !!(tabs.s && tabs.m && tabs.u);

  const openClient = async (who, label) => {
    const client = await h.startClient({}, label);
    const tab = await openTabAt(h, client.url, who, label);
    tab.on('close', () => client.stop().catch(() => undefined));
    return tab;
  };
  /** Opens the console on `tab`, then its section `id`; answers the panel. */
  const openConsole = async (tab, id) => {
    await tab.bringToFront();
    for (let i = 0; i < 3 && (await tab.locator('[role="dialog"]').count()) > 0; i++) await tab.keyboard.press('Escape');
    await closeToasts(tab);
    if ((await tab.locator('[data-testid^="admin-nav-"]').count()) === 0) {
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="admin"]');
    }
    await tab.click(`[data-testid="admin-nav-${id}"]`);
    const panel = tab.locator(`[data-testid="admin-section-${id}"]`);
    await panel.waitFor({ timeout: T });
    return panel;
  };
  const userRow = (panel, who) => panel.locator(`[data-testid="admin-user-u-${ids[who]}"]`);

  await test('five people: S admin, M moderator, U and V users, C Contributor; S, M and U each on his own client', async () => {
    for (const k of Object.keys(people)) {
      const who = people[k];
      const reg = await h.backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(h.backend)) });
      assert(reg.ok, `registration of ${k} refused: ${reg.error}`);
      tokens[k] = reg.value?.token ?? reg.value?.session?.token;
      ids[k] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
    }
    sql(`UPDATE users SET staff_role = 'admin' WHERE id = ${ids.s}`);
    sql(`UPDATE users SET staff_role = 'moderation' WHERE id = ${ids.m}`);
    sql(`UPDATE users SET tier = 'contributor' WHERE id = ${ids.c}`);
    // U signs in while still a moderator: his client knows him as staff.
    sql(`UPDATE users SET staff_role = 'moderation' WHERE id = ${ids.u}`);
    tabs.s = await openClient(people.s, 'client-p99g-s');
    tabs.m = await openClient(people.m, 'client-p99g-m');
    tabs.u = await openClient(people.u, 'client-p99g-u');
  }, { needs: served });

  await test('an account whose staff role was taken away sees "Accès staff Qu3nzo requis" and the back end refuses it', async () => {
    sql(`UPDATE users SET staff_role = NULL WHERE id = ${ids.u}`);
    const tab = tabs.u;
    await tab.bringToFront();
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="admin"]');
    await tab.locator('[data-testid="admin-denied"]').getByText('Accès staff Qu3nzo requis').waitFor({ timeout: T });
    assert((await tab.locator('[data-testid^="admin-nav-"]').count()) === 0, 'the console menu shows to a non-staff account');
    await shotOf(tab, '99g-denied');
    for (const [cmd, args] of [['admin_list_users', {}], ['admin_user_dossier', { userId: Number(ids.v) }], ['admin_ban_user', { targetUserId: Number(ids.v), reason: 'x', durationDays: 1 }]]) {
      const r = await h.backend(cmd, { token: tokens.u, ...args });
      assert(!r.ok, `${cmd} answered a non-staff account`);
    }
    assert(sql(`SELECT trust_banned FROM users WHERE id = ${ids.v}`) === '0', 'a refused ban was written');
  }, { needs: ready() });

  await test('a moderator sees "Gérer" only on his own row and on non-staff accounts', async () => {
    const panel = await openConsole(tabs.m, 'users');
    await userRow(panel, 'm').waitFor({ timeout: T });
    const manages = async (who) => (await userRow(panel, who).locator(`[data-testid="admin-user-u-${ids[who]}-manage"]`).count()) > 0;
    assert(await manages('m'), 'no "Gérer" on his own row');
    assert(await manages('v'), 'no "Gérer" on a non-staff account');
    assert(!(await manages('s')), '"Gérer" on an admin');
    await shotOf(tabs.m, '99g-moderator-users');
  }, { needs: ready() });

  await test('an admin bans an account with a reason and unbans it', async () => {
    const panel = await openConsole(tabs.s, 'users');
    await panel.locator('[data-testid="admin-users-search"]').fill(people.v.pseudo);
    await userRow(panel, 'v').locator(`[data-testid="admin-user-u-${ids.v}-manage"]`).click({ timeout: T });
    const dialog = tabs.s.locator(`[data-testid="admin-user-dialog-u-${ids.v}"]`);
    await dialog.waitFor({ timeout: T });
    await dialog.locator('[data-testid="admin-user-ban-reason"]').fill('Triche répétée');
    await dialog.locator('[data-testid="admin-user-ban"]').click();
    await until('the ban', () => sql(`SELECT trust_banned FROM users WHERE id = ${ids.v}`) === '1');
    assert(sql(`SELECT COUNT(*) FROM admin_audit_log WHERE action = 'staff_ban' AND target_user = ${ids.v} AND note = 'Triche répétée'`) === '1', 'no audit row of the ban');
    await dialog.locator('[data-testid="admin-user-unban"]').click({ timeout: T });
    await until('the unban', () => sql(`SELECT trust_banned FROM users WHERE id = ${ids.v}`) === '0');
    await shotOf(tabs.s, '99g-unbanned');
    await tabs.s.keyboard.press('Escape');
  }, { needs: ready() });

  await test('an admin resolves a report at gravity 2 and its target loses 10 trust', async () => {
    const report = await as('u', 'report_create', { input: { contentKind: 'profile_bio', contentId: String(ids.v), targetUserId: Number(ids.v), category: 'harassment', reason: 'Bio insultante' } });
    const reportId = report.id;
    const before = Number(sql(`SELECT trust_score FROM users WHERE id = ${ids.v}`));
    const panel = await openConsole(tabs.s, 'tickets');
    await panel.locator('[data-testid="admin-tickets-tab-reports"]').click();
    await panel.locator(`[data-testid="admin-report-${reportId}"]`).click({ timeout: T });
    const detail = panel.locator(`[data-testid="admin-report-${reportId}-detail"]`);
    await detail.locator(`[data-testid="admin-report-${reportId}-gravity"]`).selectOption('2');
    await detail.locator(`[data-testid="admin-report-${reportId}-note"]`).fill('Propos haineux confirmés');
    await detail.locator(`[data-testid="admin-report-${reportId}-resolve"]`).click();
    await until('the report resolved', () => sql(`SELECT status FROM content_reports WHERE id = ${reportId}`) === 'resolved');
    const after = Number(sql(`SELECT trust_score FROM users WHERE id = ${ids.v}`));
    assert(after === Math.max(0, before - 10), `trust went from ${before} to ${after}`);
    await shotOf(tabs.s, '99g-report-resolved');
  }, { needs: ready() });

  await test('an admin claims and resolves a support ticket; its author sees "Résolu"', async () => {
    const ticket = await as('u', 'support_ticket_create', { input: { ticketType: 'bug', targetUserId: null, subject: `Écran noir ${tag}`, body: 'Le client affiche un écran noir au lancement.' } });
    const ticketId = ticket.id;
    const panel = await openConsole(tabs.s, 'tickets');
    await panel.locator('[data-testid="admin-tickets-tab-support"]').click();
    const row = panel.locator(`[data-testid="admin-ticket-${ticketId}"]`);
    await row.locator(`[data-testid="admin-ticket-${ticketId}-claim"]`).click({ timeout: T });
    await until('the claim', () => sql(`SELECT CONCAT(status, ' ', assignee_id) FROM support_tickets WHERE id = ${ticketId}`) === `in_progress ${ids.s}`);
    await row.locator(`[data-testid="admin-ticket-${ticketId}-status"]`).selectOption('resolved');
    await row.locator(`[data-testid="admin-ticket-${ticketId}-note"]`).fill('Corrigé dans la prochaine version.');
    await row.locator(`[data-testid="admin-ticket-${ticketId}-apply"]`).click();
    await until('the resolution', () => sql(`SELECT status FROM support_tickets WHERE id = ${ticketId}`) === 'resolved');
    await shotOf(tabs.s, '99g-ticket-resolved');
    const tab = tabs.u;
    await tab.bringToFront();
    await tab.keyboard.press('Control+Comma');
    await tab.click('[data-section="tickets"]');
    await tab.locator(`[data-testid="ticket-${ticketId}-status"]`).getByText('Résolu').waitFor({ timeout: T });
    await tab.getByRole('button', { name: 'Retour' }).first().click();
  }, { needs: ready() });

  await test('an admin approves an advertiser and creates an offer a Contributor then finds', async () => {
    const advertiserId = await as('u', 'ad_advertiser_register', { input: { company_name: `Acme ${tag}`, contact_email: `ads-${tag}@acme.test`, siret: null, sector: 'Gaming hardware', kyc_payload: null } });
    const ads = await openConsole(tabs.s, 'ads');
    await ads.locator('[data-testid="admin-ads-filter-all"]').click();
    await ads.locator(`[data-testid="admin-advertiser-${advertiserId}-approve"]`).click({ timeout: T });
    await until('the approval', () => sql(`SELECT status FROM ad_advertisers WHERE id = ${advertiserId}`) === 'approved');

    const offers = await openConsole(tabs.s, 'offers');
    await offers.locator('[data-testid="admin-offer-new"]').click();
    const form = offers.locator('[data-testid="admin-offer-form"]');
    const title = `Casque Acme ${tag}`;
    const local = (ms) => {
      const d = new Date(Date.now() + ms);
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
    };
    await form.locator('[data-testid="admin-offer-title"]').fill(title);
    await form.locator('[data-testid="admin-offer-advertiser_name"]').fill(`Acme ${tag}`);
    await form.locator('[data-testid="admin-offer-category"]').selectOption('gaming_hardware');
    await form.locator('[data-testid="admin-offer-rate_view"]').fill('0,02');
    await form.locator('[data-testid="admin-offer-rate_pass"]').fill('1,50');
    await form.locator('[data-testid="admin-offer-daily_cap"]').fill('3');
    await form.locator('[data-testid="admin-offer-starts_at"]').fill(local(-7200_000));
    await form.locator('[data-testid="admin-offer-ends_at"]').fill(local(7 * 86400_000));
    await form.locator('[data-testid="admin-offer-submit"]').click();
    await until('the offer row', () => sql(`SELECT COUNT(*) FROM ad_offers WHERE title = '${title}'`) === '1');
    assert(sql(`SELECT CONCAT(rate_view_cents, ' ', rate_pass_cents, ' ', daily_cap_per_streamer, ' ', status) FROM ad_offers WHERE title = '${title}'`) === '2 150 3 active', 'offer stored with other figures');
    const seen = await as('c', 'ad_offer_list_available', {});
    assert(seen.some((o) => o.title === title), 'the Contributor does not find the offer');
    await shotOf(tabs.s, '99g-offer-created');
  }, { needs: ready() });

  await test('an admin filters the audit log and opens a dossier by id', async () => {
    const audit = await openConsole(tabs.s, 'audit');
    await audit.locator('[data-testid="admin-audit-filter-actorId"]').fill('12a');
    await audit.locator('[data-testid="admin-audit-filter-apply"]').click();
    await audit.locator('[data-testid="admin-audit-error"]').waitFor({ timeout: T });
    await audit.locator('[data-testid="admin-audit-filter-actorId"]').fill(String(ids.s));
    await audit.locator('[data-testid="admin-audit-filter-action"]').fill('staff_ban');
    await audit.locator('[data-testid="admin-audit-filter-apply"]').click();
    const rows = audit.locator('[data-testid^="admin-audit-row-"]');
    await rows.first().waitFor({ timeout: T });
    // The action's code is the title of its cell; the cell reads its label.
    const actions = await rows.evaluateAll((trs) => trs.map((tr) => tr.children[1]?.getAttribute('title') ?? ''));
    assert(actions.length >= 1 && actions.every((a) => a === 'staff_ban'), `filtered rows: ${(await rows.allInnerTexts()).join(' | ')}`);
    await shotOf(tabs.s, '99g-audit-filtered');

    const inv = await openConsole(tabs.s, 'investigations');
    await inv.locator('[data-testid="admin-inv-tab-dossier"]').click();
    await inv.locator('[data-testid="admin-dossier-id"]').fill(String(ids.v));
    await inv.locator('[data-testid="admin-dossier-open"]').click();
    const dossier = inv.locator('[data-testid="admin-dossier"]');
    await dossier.getByText(people.v.pseudo).first().waitFor({ timeout: T });
    await shotOf(tabs.s, '99g-dossier');
  }, { needs: ready() });

  await test('a banned word added in the console refuses another client\'s post', async () => {
    const word = `zorglub${tag}`;
    const allowed = await h.backend('posts_create', { token: tokens.v, content: `Salut ${word} !`, scope: 'world', visibility: 'public' });
    assert(allowed.ok, `the post before the word was refused: ${allowed.error}`);
    const policy = await openConsole(tabs.s, 'policy');
    await policy.locator('[data-testid="admin-banned-word-input"]').fill(word);
    await policy.locator('[data-testid="admin-banned-word-add"]').click();
    await until('the banned word', () => sql(`SELECT COUNT(*) FROM banned_words WHERE word = '${word}'`) === '1');
    await shotOf(tabs.s, '99g-banned-word');
    // The other client read the list for the first post: it trusts that
    // list for 30 s, then reads the new word.
    await tabs.s.waitForTimeout(31_000);
    const refused = await h.backend('posts_create', { token: tokens.v, content: `Encore ${word} !`, scope: 'world', visibility: 'public' });
    assert(!refused.ok, 'a post with the banned word went through');
  }, { needs: ready() });

  await test('the health banner follows a new account within its refresh', async () => {
    const panel = await openConsole(tabs.s, 'health');
    const total = panel.locator('[data-testid="admin-health-banner"] [data-testid="admin-health-users_total"] strong');
    await until('the first figures', async () => /\d/.test(await total.innerText()));
    const number = async () => Number((await total.innerText()).replace(/\D/g, ''));
    const before = await number();
    const extra = newAccount('p99gx');
    const reg = await h.backend('auth_register', { email: extra.email, pseudo: extra.pseudo, password: extra.password, ...(await challengeFields(h.backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    await until('the banner to count the new account', async () => (await number()) > before, budget(20000));
    await shotOf(tabs.s, '99g-health');
  }, { needs: ready() });

  for (const k of Object.keys(tabs)) await tabs[k].close().catch(() => undefined);
  await h.page.bringToFront().catch(() => undefined);
}
