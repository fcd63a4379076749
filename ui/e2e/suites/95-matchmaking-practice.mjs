// The practice matchmaking and integrity screens tried by two new users in
// clients of their own: A opens "Matchmaking" from the applications, queues
// for Counter-Strike 2, gets "Match trouvé", bans a map (a click during team
// B's step bans nothing), watches the scripted server reach "Match server
// READY on port", launches and reads the rating before and after; a reload
// keeps the match, B (a second account on the same computer) sees none of
// it. Escape leaves a found match. With the simulation switch "Process
// Scan" fails and the launch stays disabled; an appeal gives the trust back.
import { budget, closeToasts, openClientAs, registerByCommand, reloadAs, sqlRunner, testWithShots } from '../support.mjs';

const PRACTICE = 'Entraînement local : joueurs, serveur et contrôles simulés sur cet appareil.';

export default async function matchmakingPractice(h) {
  const { assert, T, newAccount, artifacts } = h;
  const sql = sqlRunner(h.dbUrl);
  const tabs = {};
  const test = testWithShots(h, '95', () => tabs);
  const shot = (tab, name) => tab.screenshot({ path: `${artifacts}/95-${name}.png`, fullPage: true });
  const A = newAccount('mm95a');
  const B = newAccount('mm95b');
  let matchId = null;
  let trustBefore = null;

  /** Opens one of the two practice screens from the applications scope. */
  async function openApp(on, app) {
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="apps"]');
    await on.click(`[data-testid="apps-scope"] [data-app="${app}"]`);
    const selector = app === 'matchmaking' ? '[data-testid="matchmaking-screen"]' : '[data-testid="anticheat-screen"]';
    await on.locator(selector).waitFor({ timeout: T });
    return on.locator(selector);
  }
  /** Queues for `game` and waits for "Match trouvé" (the window widens every 4 s). */
  async function queueUntilFound(on, game) {
    const screen = await openApp(on, 'matchmaking');
    await screen.locator(`[data-testid="mm-picker"] [data-game="${game}"]`).click();
    await screen.locator('[data-testid="mm-join"]').click();
    await screen.locator('[data-testid="mm-queue"]').getByText('Recherche en cours…').waitFor({ timeout: T });
    const found = on.getByRole('dialog').filter({ has: on.locator('[data-testid="mm-found"]') });
    await found.getByText('Match trouvé').waitFor({ timeout: budget(20000) + T });
    return { screen, found };
  }
  const attr = (locator, name) => locator.getAttribute(name);

  try {
    for (const who of [A, B]) await registerByCommand(h, sql, who);
    tabs.A = await openClientAs(h, A, 'A');

    await test('A queues for Counter-Strike 2 and gets "Match trouvé"', async () => {
      const a = tabs.A;
      const screen = await openApp(a, 'matchmaking');
      assert((await screen.locator('[data-testid="practice-notice"]').innerText()).trim() === PRACTICE, 'the practice note is missing');
      assert((await attr(screen.locator('[data-testid="mm-rating"]'), 'data-rating')) === '1500', 'a new account does not start at 1500');
      await screen.locator('[data-testid="mm-ticket"]').first().waitFor({ timeout: T });
      await shot(a, 'queue-idle');
      const { found } = await queueUntilFound(a, 'cs2');
      await shot(a, 'match-found');
      const teams = await found.locator('.qzn-mm-team li').count();
      assert(teams === 10, `the found match lists ${teams} players instead of 10`);
    });

    await test('a map clicked on team B\'s step is not banned, and the veto ends on one map', async () => {
      const a = tabs.A;
      await a.locator('[data-testid="mm-accept"]').click();
      const lobby = a.locator('[data-testid="mm-lobby"]');
      await lobby.getByText('Lobby de match').waitFor({ timeout: T });
      const veto = lobby.locator('[data-testid="mm-veto"]');
      assert((await attr(veto, 'data-turn')) === 'A', 'the veto does not start with team A');
      // Two quick clicks: the second lands on team B's step.
      await a.evaluate(() => {
        const map = (name) => document.querySelector(`[data-testid="mm-map"][data-map="${name}"]`);
        map('Mirage').click();
        map('Nuke').click();
      });
      const mapBy = (name) => attr(veto.locator(`[data-testid="mm-map"][data-map="${name}"]`), 'data-banned-by');
      assert((await mapBy('Mirage')) === 'A', 'the first click did not ban Mirage');
      assert((await mapBy('Nuke')) !== 'A', 'a click on team B\'s step banned a map');
      await veto.locator('[data-testid="mm-map"][data-banned-by="B"]').first().waitFor({ timeout: T });
      assert((await veto.locator('[data-testid="mm-map"][data-banned-by="A"]').count()) === 1, 'team A banned more than once');
      await shot(a, 'veto-after-b');
      for (let i = 0; i < 2; i++) {
        await a.waitForSelector('[data-testid="mm-veto"][data-turn="A"]', { timeout: T });
        await veto.locator('[data-testid="mm-map"][data-banned-by=""]').first().click();
      }
      await veto.locator('[data-testid="mm-map"][data-selected="true"]').waitFor({ timeout: T });
      assert((await veto.locator('[data-testid="mm-map"][data-banned-by]:not([data-banned-by=""])').count()) === 6, 'the veto did not ban six maps');
    });

    await test('the server log reaches "Match server READY on port" and the result shows the rating before and after', async () => {
      const a = tabs.A;
      const log = a.locator('[data-testid="mm-server-log"]');
      await log.getByText(/Match server READY on port \d+/).waitFor({ timeout: T });
      await a.waitForSelector('[data-testid="mm-integrity"][data-phase="clean"]', { timeout: T });
      const launch = a.locator('[data-testid="mm-launch"]');
      assert(await launch.isEnabled(), 'the launch stays disabled with a ready server, a map and a clean scan');
      await shot(a, 'lobby-ready');
      await launch.click();
      const result = a.locator('[data-testid="mm-result"]');
      await result.waitFor({ timeout: T });
      const before = await a.locator('[data-testid="mm-rating-before"]').innerText();
      const after = await a.locator('[data-testid="mm-rating-after"]').innerText();
      assert(/^Rating avant\s+1500$/.test(before.trim()), `rating before: ${before}`);
      assert(/^Rating après\s+\d+/.test(after.trim()), `rating after: ${after}`);
      matchId = await attr(a.locator('[data-testid="mm-history-row"]').first(), 'data-match-id');
      assert(/^m_[0-9a-z]+$/.test(matchId ?? ''), `match id: ${matchId}`);
      await shot(a, 'result');
    });

    await test('a reload keeps the match, its details open and Escape closes them', async () => {
      const a = tabs.A;
      await reloadAs(h, a, A);
      const screen = await openApp(a, 'matchmaking');
      const row = screen.locator(`[data-testid="mm-history-row"][data-match-id="${matchId}"]`);
      await row.waitFor({ timeout: T });
      assert((await attr(screen.locator('[data-testid="mm-rating"]'), 'data-rating')) !== '1500' || (await row.getAttribute('data-outcome')) === 'draw', 'the rating went back to 1500 after the reload');
      await row.click();
      const details = a.locator('[data-testid="mm-details"]');
      await details.waitFor({ timeout: T });
      await details.getByText('Évolution round par round').waitFor({ timeout: T });
      await shot(a, 'match-details');
      await a.keyboard.press('Escape');
      await details.waitFor({ state: 'detached', timeout: T });
    }, { needs: async () => !!matchId });

    await test('a second account on the same computer starts from nothing', async () => {
      tabs.B = await openClientAs(h, B, 'B');
      const screen = await openApp(tabs.B, 'matchmaking');
      await screen.getByText('Aucun match joué pour le moment.').waitFor({ timeout: T });
      assert((await attr(screen.locator('[data-testid="mm-rating"]'), 'data-rating')) === '1500', 'B sees a rating that is not 1500');
      assert((await screen.locator('[data-testid="mm-history-row"]').count()) === 0, "B sees A's match");
      await shot(tabs.B, 'second-account');
    });

    await test('Escape on "Match trouvé" leaves the queue', async () => {
      const b = tabs.B;
      const { screen, found } = await queueUntilFound(b, 'apex');
      await b.keyboard.press('Escape');
      await found.waitFor({ state: 'detached', timeout: T });
      await screen.locator('[data-testid="mm-join"]').waitFor({ timeout: T });
      assert((await screen.locator('[data-testid="mm-queue"]').count()) === 0, 'the queue panel stays after Escape');
    });

    await test('with the simulation switch "Process Scan" fails and the launch stays disabled', async () => {
      const a = tabs.A;
      await reloadAs(h, a, A);
      const ac = await openApp(a, 'anticheat');
      await ac.locator('[data-testid="practice-notice"]').getByText(PRACTICE).waitFor({ timeout: T });
      trustBefore = Number(await ac.locator('[data-testid="ac-trust"]').innerText());
      await ac.locator('[data-testid="ac-simulate"]').check();
      const { found } = await queueUntilFound(a, 'valorant');
      await found.locator('[data-testid="mm-accept"]').click();
      await a.locator('[data-testid="mm-lobby"]').waitFor({ timeout: T });
      await a.waitForSelector('[data-testid="mm-integrity"][data-phase="flagged"]', { timeout: T });
      const veto = a.locator('[data-testid="mm-veto"]');
      for (let i = 0; i < 3; i++) {
        await a.waitForSelector('[data-testid="mm-veto"][data-turn="A"]', { timeout: T });
        await veto.locator('[data-testid="mm-map"][data-banned-by=""]').first().click();
      }
      await a.locator('[data-testid="mm-server-log"]').getByText(/Match server READY on port \d+/).waitFor({ timeout: T });
      assert(!(await a.locator('[data-testid="mm-launch"]').isEnabled()), 'the launch is enabled with a flagged scan');
      await shot(a, 'lobby-flagged');
      await a.locator('[data-testid="mm-open-integrity"]').click();
      const screen = a.locator('[data-testid="anticheat-screen"]');
      await screen.waitFor({ timeout: T });
      assert((await attr(screen.locator('[data-check="process_scan"]'), 'data-state')) === 'fail', 'Process Scan did not fail');
      const failing = await screen.locator('[data-testid="ac-check"][data-state="fail"]').count();
      assert(failing === 1, `${failing} checks failed instead of one`);
      await screen.getByText('Signature DLL d3xploit.dll détectée en mémoire').first().waitFor({ timeout: T });
      await shot(a, 'anticheat-flagged');
    });

    await test('an appeal gives the trust back', async () => {
      const a = tabs.A;
      const screen = a.locator('[data-testid="anticheat-screen"]');
      const incident = screen.locator('[data-testid="ac-incident"][data-kind="signature"][data-status="pending"]').first();
      await incident.waitFor({ timeout: T });
      const lowered = Number(await screen.locator('[data-testid="ac-trust"]').innerText());
      await incident.locator('[data-testid="ac-appeal"]').click();
      await screen.locator('[data-testid="ac-incident"][data-kind="signature"][data-status="dismissed"]').first().waitFor({ timeout: T });
      const restored = Number(await screen.locator('[data-testid="ac-trust"]').innerText());
      assert(restored === Math.min(100, lowered + 40), `trust after the appeal: ${restored} (was ${lowered})`);
      // Above 40 the score had room to drop by the whole impact: the appeal brings it back exactly.
      if (trustBefore !== null && trustBefore >= 40) assert(restored === trustBefore, `trust after the appeal: ${restored}, before the scan: ${trustBefore}`);
      await screen.locator('[data-testid="ac-simulate"]').uncheck();
      await screen.locator('[data-testid="ac-rescan"]').click();
      await screen.locator('[data-testid="ac-phase"]').getByText('Système clean').waitFor({ timeout: T });
      await shot(a, 'anticheat-appealed');
    });
  } finally {
    for (const tab of Object.values(tabs)) await tab?.close().catch(() => undefined);
  }
}
