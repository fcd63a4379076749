// Sponsorship offers, support tickets and bug reports tried as new users
// would, one client process and page per person on one database. Staff (S,
// through the dispatch, with the console's date form) publish an offer; B, a
// Contributor, finds it in "Offres Qu3nzo disponibles", carries it, shows it
// by hand and triggers passes until "Plafond quotidien atteint", and his
// earnings appear. A opens a ticket about the user "Bob" typed "bob" from
// "Support & tickets"; S claims and resolves it; A sees "Résolu" and the
// notice. An error toast A meets twice is one bug group counted twice. A
// change on the group task board survives a restart of the client.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, commandsServed, openSettingsSection, openTabAt, reloadAs, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

export default async function offersSupport(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const tag = Date.now().toString(36).slice(-5);
  const people = { a: newAccount('p99oa'), b: newAccount('p99ob'), s: newAccount('p99os'), bob: { ...newAccount('p99oo'), pseudo: `Bob_${tag}` } };
  const ids = {};
  const tokens = {};
  const tabs = {};
  const state = { offerId: 0, ticketId: 0 };
  // The command A's client answers with a failure while `failing.on` holds.
  const failing = { on: false, cmd: 'ad_streamer_revenue_summary', error: 'Base de données indisponible, réessaie plus tard.' };
  const test = testWithShots(h, '99f-offers-support', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);

  const as = async (who, cmd, args) => {
    const r = await h.backend(cmd, { token: tokens[who], ...args });
    assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };
  const served = commandsServed(h, ['ad_offer_create', 'ad_offer_list_available', 'ad_offer_set_optin', 'ad_offer_record_event', 'support_ticket_create', 'support_ticket_claim', 'bug_report']);
  const ready = () => async () => !!(tabs.a && tabs.b);
  const withOffer = () => async () => !!state.offerId && (await ready()());

  const openClient = async (who, label, options) => {
    const client = await h.startClient({}, label);
    const tab = await openTabAt(h, client.url, who, label, options);
    tab.on('close', () => client.stop().catch(() => undefined));
    return tab;
  };
  const openSection = (tab, section, testid) => openSettingsSection(h, tab, section, testid);

  const leaveSettings = async (tab) => {
    if ((await tab.locator('[data-testid="settings"]').count()) > 0) await tab.getByRole('button', { name: 'Retour' }).first().click();
  };
  const isoIn = (ms) => new Date(Date.now() + ms).toISOString();

  await test('four people: A, B Contributor, S staff and Bob, A and B each on his own client', async () => {
    for (const k of Object.keys(people)) {
      const who = people[k];
      const reg = await h.backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(h.backend)) });
      assert(reg.ok, `registration of ${k} refused: ${reg.error}`);
      tokens[k] = reg.value?.token ?? reg.value?.session?.token;
      ids[k] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
    }
    sql(`UPDATE users SET tier = 'contributor' WHERE id = ${ids.b}`);
    sql(`UPDATE users SET staff_role = 'admin' WHERE id = ${ids.s}`);
    // A's client answers one command with a failure while asked to, as a
    // client whose database call fails would.
    const prepare = (tab) =>
      tab.routeWebSocket(/\/events/, (ws) => {
        const server = ws.connectToServer();
        ws.onMessage((message) => {
          if (failing.on) {
            try {
              const call = JSON.parse(String(message));
              if (call.cmd === failing.cmd) return ws.send(JSON.stringify({ id: call.id, ok: false, error: failing.error }));
            } catch {
              /* not a call: passed on */
            }
          }
          server.send(message);
        });
      });
    tabs.a = await openClient(people.a, 'client-p99f-a', { prepare });
    // B was made a Contributor today: his device keeps the promotion's date,
    // so the client's own rule (a Contributor without activity for a week
    // goes back to Normal) leaves him his tier.
    const promoted = JSON.stringify({ state: { tier: 'contributor', staffRole: null, overrides: {}, trustScore: 50, lastPromotionAt: Date.now(), subscriptionActive: false }, version: 0 });
    tabs.b = await openClient(people.b, 'client-p99f-b', { init: `localStorage.setItem(${JSON.stringify(`qu3nzo.permissions.v2@${ids.b}`)}, ${JSON.stringify(promoted)});` });
  }, { needs: served });

  await test('an offer published with the console\'s date form shows in B\'s "Offres Qu3nzo disponibles"', async () => {
    const input = {
      title: `Souris Acme ${tag}`, advertiser_name: 'Acme', category: 'gaming_hardware', creative_url: null, landing_url: null,
      rate_view_cents: 2, rate_pass_cents: 150, share_pct: 30, min_tier: 'contributor', daily_cap_per_streamer: 3,
      starts_at: isoIn(-3600_000), ends_at: isoIn(7 * 86400_000),
    };
    assert(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(input.starts_at), `date form ${input.starts_at}`);
    // A normal account is refused, and so is a bad window.
    const refused = await h.backend('ad_offer_create', { token: tokens.a, input });
    assert(!refused.ok, 'a normal account published an offer');
    const badDates = await h.backend('ad_offer_create', { token: tokens.s, input: { ...input, starts_at: '' } });
    assert(!badDates.ok && badDates.error === 'Les dates de début et de fin sont requises.', `empty start: ${JSON.stringify(badDates)}`);
    state.offerId = Number(await as('s', 'ad_offer_create', { input }));
    assert(state.offerId > 0, 'no offer id');
    const offers = await openSection(tabs.b, 'streamerads', 'offers-available');
    const card = offers.locator(`[data-testid="offer-${state.offerId}"]`);
    await card.getByText(`Souris Acme ${tag}`).waitFor({ timeout: T });
    await card.locator(`[data-testid="offer-${state.offerId}-cap"]`).getByText('Plafond 3/jour').waitFor({ timeout: T });
    await shotOf(tabs.b, '99f-offers-available');
  }, { needs: ready() });

  await test('B carries the offer, shows it by hand and triggers passes until "Plafond quotidien atteint"; his earnings appear', async () => {
    const section = tabs.b.locator('[data-testid="offers"]');
    await section.locator(`[data-testid="offer-${state.offerId}-enable"]`).click();
    await section.locator('[data-testid="offers-message"]').getByText('Offre activée').waitFor({ timeout: T });
    await until('the opt-in row', () => sql(`SELECT COUNT(*) FROM ad_offer_optins WHERE offer_id = ${state.offerId} AND user_id = ${ids.b} AND enabled = 1`) === '1');
    const row = section.locator(`[data-testid="placement-${state.offerId}"]`);
    await row.locator(`[data-testid="placement-${state.offerId}-mode"]`).selectOption({ label: 'Manuel' });
    await row.locator(`[data-testid="placement-${state.offerId}-save"]`).click();
    await section.locator('[data-testid="offers-message"]').getByText('Diffusion enregistrée').waitFor({ timeout: T });
    const trigger = row.locator(`[data-testid="placement-${state.offerId}-trigger"]`);
    for (let i = 1; i <= 3; i++) {
      await trigger.click();
      await section.locator('[data-testid="offers-message"]').getByText(/Passage diffusé/).waitFor({ timeout: T });
      await until(`pass ${i} recorded`, () => sql(`SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ${state.offerId} AND streamer_id = ${ids.b} AND kind = 'pass'`) === String(i));
      await closeToasts(tabs.b);
    }
    await trigger.click();
    await section.locator('[data-testid="offers-message"]').getByText('Plafond quotidien atteint').waitFor({ timeout: T });
    // The cap holds on the back end too, whoever asks.
    const fourth = await h.backend('ad_offer_record_event', { token: tokens.b, offerId: state.offerId, kind: 'pass', placement: 'manual', viewerFpHash: null });
    assert(!fourth.ok, `a fourth pass was recorded: ${JSON.stringify(fourth)}`);
    assert(sql(`SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ${state.offerId} AND streamer_id = ${ids.b} AND kind = 'pass'`) === '3', 'more than three passes');
    await shotOf(tabs.b, '99f-cap-reached');
    await leaveSettings(tabs.b);
    const again = await openSection(tabs.b, 'streamerads', 'offers-earnings');
    await again.locator('[data-testid="offers-earnings-total"]').waitFor({ timeout: T });
    await shotOf(tabs.b, '99f-earnings');
  }, { needs: withOffer() });

  await test('A sends a "user" ticket about Bob typed in lower case; staff claim and resolve it; A sees "Résolu" and the notice', async () => {
    const panel = await openSection(tabs.a, 'tickets', 'tickets-section');
    await panel.locator('[data-testid="ticket-type"]').selectOption('user');
    // A name Bob's only begins with is nobody.
    await panel.locator('[data-testid="ticket-target"]').fill(people.bob.pseudo.slice(0, -1).toLowerCase());
    await panel.locator('[data-testid="ticket-subject"]').fill('Insultes en partie');
    await panel.locator('[data-testid="ticket-description"]').fill('Il insulte tout le monde dans le chat vocal depuis hier soir.');
    await panel.locator('[data-testid="ticket-submit"]').click();
    await panel.locator('[data-testid="ticket-message"]').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM support_tickets WHERE reporter_id = ${ids.a}`) === '0', 'a ticket about nobody was sent');
    await panel.locator('[data-testid="ticket-target"]').fill(people.bob.pseudo.toLowerCase());
    await panel.locator('[data-testid="ticket-submit"]').click();
    await until('the ticket row', () => sql(`SELECT COUNT(*) FROM support_tickets WHERE reporter_id = ${ids.a}`) === '1');
    state.ticketId = Number(sql(`SELECT id FROM support_tickets WHERE reporter_id = ${ids.a}`));
    assert(sql(`SELECT CONCAT(ticket_type, ' ', target_user_id, ' ', status) FROM support_tickets WHERE id = ${state.ticketId}`) === `user ${ids.bob} open`, 'ticket stored with other fields');
    const item = panel.locator(`[data-testid="ticket-${state.ticketId}"]`);
    await item.locator(`[data-testid="ticket-${state.ticketId}-status"]`).getByText('Ouvert').waitFor({ timeout: T });
    await shotOf(tabs.a, '99f-ticket-open');

    // Two staff members at once: S claims it, a second claim is refused.
    await as('s', 'support_ticket_claim', { ticketId: state.ticketId });
    const twice = await h.backend('support_ticket_claim', { token: tokens.s, ticketId: state.ticketId });
    assert(!twice.ok, 'the ticket was claimed twice');
    await as('s', 'support_ticket_set_status', { ticketId: state.ticketId, newStatus: 'resolved', note: 'Sanction appliquée, merci du signalement.' });
    await item.locator(`[data-testid="ticket-${state.ticketId}-status"]`).getByText('Résolu').waitFor({ timeout: budget(15000) + T });
    assert(!(await panel.innerText()).includes(people.s.pseudo), 'the reporter sees who handled his ticket');
    await shotOf(tabs.a, '99f-ticket-resolved');
    await leaveSettings(tabs.a);
    await tabs.a.click('header button[aria-label="Notifications"]');
    const notices = tabs.a.locator('[data-testid="notif-panel"] [data-testid="notification"]');
    await notices.filter({ hasText: 'Ton ticket est résolu' }).first().waitFor({ timeout: T });
    await shotOf(tabs.a, '99f-ticket-notice');
    await tabs.a.keyboard.press('Escape');
  }, { needs: ready() });

  await test('an error toast A meets twice is one bug group counted twice', async () => {
    failing.on = true;
    try {
      const toast = tabs.a.locator('.qzn-toast').filter({ hasText: 'Revenus indisponibles' });
      await openSection(tabs.a, 'streamerrevenue', 'ads-revenue');
      await toast.first().waitFor({ timeout: T });
      await until('the first report', () => sql("SELECT COUNT(*) FROM user_bug_reports WHERE message = 'Revenus indisponibles'") === '1');
      await shotOf(tabs.a, '99f-error-toast');
      // The same report is sent at most once per 15 s by one page.
      await tabs.a.waitForTimeout(15_500);
      await leaveSettings(tabs.a);
      await openSection(tabs.a, 'streamerrevenue', 'ads-revenue');
      await until('the second occurrence', () => sql("SELECT occurrences FROM user_bug_reports WHERE message = 'Revenus indisponibles'") === '2');
    } finally {
      failing.on = false;
    }
    assert(sql("SELECT COUNT(*) FROM user_bug_reports WHERE message = 'Revenus indisponibles'") === '1', 'the two toasts made two groups');
    assert(sql("SELECT CONCAT(source, ' ', status) FROM user_bug_reports WHERE message = 'Revenus indisponibles'") === 'error_toast new', 'bug group with other fields');
    const groups = await as('s', 'admin_bugs_list', { status: 'all', search: 'Revenus indisponibles' });
    assert(groups.length === 1 && groups[0].occurrences === 2, `staff list: ${JSON.stringify(groups)}`);
    await leaveSettings(tabs.a);
  }, { needs: ready() });

  await test('a change on the group task board survives a restart of the client', async () => {
    // A client of its own data folder keeps its port, so its page keeps its
    // origin and the board kept in its storage.
    const env = { XDG_DATA_HOME: mkdtempSync(join(tmpdir(), 'qzn-e2e-99f-')) };
    let client = await h.startClient(env, 'client-p99f-t');
    const tab = await openTabAt(h, client.url, people.a, 'client-p99f-t');
    tabs.t = tab;
    const openBoard = async () => {
      await closeToasts(tab);
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="apps"]');
      await tab.click('[data-testid="apps-scope"] [data-app="tickets"]');
      const board = tab.locator('[data-testid="taskboard"]');
      await board.waitFor({ timeout: T });
      return board;
    };
    try {
      let board = await openBoard();
      const first = board.locator('[data-testid^="task-"][data-testid$="-cycle"]').first();
      const id = (await first.getAttribute('data-testid')).replace(/^task-|-cycle$/g, '');
      const statusOf = async () => (await board.locator(`[data-testid="task-${id}-status"]`).innerText()).trim();
      const before = await statusOf();
      await first.click();
      await until('the status to change', async () => (await statusOf()) !== before);
      const after = await statusOf();
      await shotOf(tab, '99f-taskboard');
      const origin = new URL(client.url).origin;
      await client.stop();
      client = await h.startClient(env, 'client-p99f-t');
      assert(new URL(client.url).origin === origin, `the page moved from ${origin} to ${new URL(client.url).origin}`);
      await tab.goto('about:blank');
      await tab.goto(client.url);
      // The clients share one credential store: make sure A is the one signed in.
      await reloadAs(h, tab, people.a);
      board = await openBoard();
      assert((await statusOf()) === after, `after the restart the task reads ${await statusOf()}, not ${after}`);
      await shotOf(tab, '99f-taskboard-restarted');
    } finally {
      await tab.close().catch(() => undefined);
      await client.stop().catch(() => undefined);
    }
  }, { needs: ready() });

  for (const k of ['a', 'b']) if (tabs[k]) await tabs[k].close().catch(() => undefined);
  await h.page.bringToFront().catch(() => undefined);
}
