// The rated solo queue, tried as new users would, each on his own client: A
// and B of one group pick "Matchmaking" for Rust in the creation dialog, see
// "Dans la file d'attente" in the party browser, and within one pairing pass
// and one poll both land in the same "Match · …" party. C queues, is refused
// a second wait, finds his wait again after quitting and starting the client
// anew, leaves it with "Quitter" and queues again.
import { budget, closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

export default async function soloQueue(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `File solo ${stamp}`;
  const people = { a: newAccount('sqa'), b: newAccount('sqb'), c: newAccount('sqc') };
  const tokens = {};
  const ids = {};
  const tabs = {};
  let groupId = '';

  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const COMMANDS = ['group_create', 'group_join_by_id', 'parties_global_list', 'group_party_flags_get', 'group_party_get', 'group_party_members',
    'matchmaking_queue_join', 'matchmaking_queue_leave', 'matchmaking_status'];
  const needs = async () => (await Promise.all(COMMANDS.map(has))).every(Boolean);
  const ready = (...keys) => async () => !!groupId && keys.every((k) => tabs[k]) && (await needs());
  const test = testWithShots(h, '96-solo-queue', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const pane = (p) => p.locator('[data-testid="parties-pane"]:not([hidden])');
  const banner = (p) => pane(p).locator('[data-testid="solo-queue"]');
  const entriesOf = (key) => sql(`SELECT status FROM matchmaking_queue WHERE user_id = ${ids[key]} ORDER BY id`).split('\n').filter(Boolean);

  const openBrowser = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="servers"]');
    await pane(p).locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
  };
  /** Picks Matchmaking for Rust in the group from the browser's creation dialog. */
  const queueFrom = async (p, title) => {
    await pane(p).locator('[data-testid="parties-create"]').click();
    const dialog = p.locator('[data-testid="party-create"]');
    await dialog.waitFor({ timeout: T });
    await p.selectOption('[data-testid="party-create-group"]', groupId);
    await dialog.locator('[data-kind="matchmaking"]:not(:disabled)').click({ timeout: T });
    await p.selectOption('[data-testid="party-create-game"]', 'rust');
    await p.fill('[data-testid="party-create-title"]', title);
    await dialog.getByRole('button', { name: 'Suivant' }).click();
    await p.click('[data-testid="party-create-submit"]');
  };
  const queued = async (p, title) => {
    await queueFrom(p, title);
    await toast(p, "Dans la file d'attente").waitFor({ timeout: T });
    await banner(p).getByText("Dans la file d'attente").waitFor({ timeout: T });
  };

  await test('A owns a group that B and C join; each opens his own client', async () => {
    for (const key of ['a', 'b', 'c']) ({ token: tokens[key], id: ids[key] } = await registerByCommand(h, sql, people[key]));
    const created = await backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    for (const key of ['b', 'c']) {
      const joined = await backend('group_join_by_id', { token: tokens[key], groupId });
      assert(joined.ok, `group_join_by_id ${key}: ${joined.error}`);
    }
    for (const key of ['a', 'b', 'c']) tabs[key] = await openClientAs(h, people[key], `client-sq${key}`);
  }, { needs });

  let partyId = '';
  await test('A and B pick Matchmaking for Rust, wait, and share a "Match · …" party within one pass and one poll', async () => {
    for (const key of ['a', 'b']) {
      await openBrowser(tabs[key]);
      await queued(tabs[key], `Duel ${key}`);
      await shotOf(tabs[key], `96-${key}-waiting`);
    }
    // A pass may already have paired them: one entry each, waiting or matched.
    for (const key of ['a', 'b']) assert(/^(waiting|matched)$/.test(entriesOf(key).join()), `${key}'s entries: ${entriesOf(key)}`);
    const since = Date.now();
    // Equal ratings: A joined first, so A is player A and the party's host.
    const title = `Match · rust · ${ids.a} vs ${ids.b}`;
    const seen = await Promise.all(['a', 'b'].map(async (key) => {
      const screen = pane(tabs[key]).locator('[data-testid="party-screen"]');
      await screen.waitFor({ timeout: budget(10000) + T });
      await screen.locator('[data-testid="party-title"]').getByText(title).waitFor({ timeout: T });
      return [key, await screen.getAttribute('data-party-id'), Date.now() - since];
    }));
    console.log(`  [96] both in the match party after ${seen.map(([k, , ms]) => `${k} ${ms} ms`).join(', ')}`);
    partyId = seen[0][1];
    assert(partyId && seen[1][1] === partyId, `A and B opened ${seen[0][1]} and ${seen[1][1]}`);
    assert(sql(`SELECT COUNT(*) FROM matchmaking_matches WHERE party_id = ${partyId} AND player_a = ${ids.a} AND player_b = ${ids.b}`) === '1', 'no single match for the party');
    assert(sql(`SELECT COUNT(*) FROM matchmaking_queue WHERE party_id = ${partyId} AND status = 'matched' AND user_id IN (${ids.a}, ${ids.b})`) === '2', 'the entries are not both matched to the party');
    assert(sql(`SELECT COUNT(*) FROM group_party_members WHERE party_id = ${partyId}`) === '2', 'the party does not hold both players');
    assert(sql(`SELECT CONCAT(party_type, ' ', host_user_id, ' ', capacity) FROM group_parties WHERE id = ${partyId}`) === `matchmaking ${ids.a} 2`, 'not a two-place matchmaking party hosted by A');
    for (const key of ['a', 'b']) {
      await tabs[key].bringToFront();
      await toast(tabs[key], 'Adversaire trouvé').waitFor({ timeout: T }).catch(() => undefined);
      await shotOf(tabs[key], `96-${key}-match-party`);
    }
    // Back on the list the match is not opened a second time and nothing waits.
    await tabs.a.bringToFront();
    await closeToasts(tabs.a);
    await pane(tabs.a).locator('.qzn-party-back').click();
    await pane(tabs.a).locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await tabs.a.waitForTimeout(5500);
    assert((await pane(tabs.a).locator('[data-testid="party-screen"]').count()) === 0, 'the match party opened again');
    assert((await banner(tabs.a).count()) === 0, 'A is shown waiting after the match');
  }, { needs: ready('a', 'b') });

  await test('C queues; a second try is refused with the waiting message', async () => {
    await openBrowser(tabs.c);
    await queued(tabs.c, 'Seul');
    await shotOf(tabs.c, '96-c-waiting');
    await closeToasts(tabs.c);
    await queueFrom(tabs.c, 'Encore');
    const refused = toast(tabs.c, 'Création refusée');
    await refused.getByText("Tu es déjà en file d'attente. Quitte-la avant d'en démarrer une nouvelle.").waitFor({ timeout: T });
    // The dialog stays open on a refusal; closed, the refusal shows above the wait.
    await tabs.c.keyboard.press('Escape');
    await tabs.c.locator('[data-testid="party-create"]').waitFor({ state: 'detached', timeout: T });
    await banner(tabs.c).getByText(groupName).waitFor({ timeout: T });
    await shotOf(tabs.c, '96-c-second-refused');
    await closeToasts(tabs.c);
    assert(entriesOf('c').join() === 'waiting', `C's entries: ${entriesOf('c')}`);
  }, { needs: ready('c') });

  await test('C quits and starts his client again: the wait shows again', async () => {
    const entry = await banner(tabs.c).getAttribute('data-entry-id');
    await tabs.c.close();
    tabs.c = null;
    tabs.c = await openClientAs(h, people.c, 'client-sqc2');
    await openBrowser(tabs.c);
    await banner(tabs.c).getByText("Dans la file d'attente").waitFor({ timeout: T });
    assert((await banner(tabs.c).getAttribute('data-entry-id')) === entry, 'another entry is shown after the restart');
    await shotOf(tabs.c, '96-c-waiting-after-restart');
  }, { needs: ready('c') });

  await test('C leaves with "Quitter" and queues again', async () => {
    await banner(tabs.c).locator('[data-testid="solo-queue-leave"]').click();
    await toast(tabs.c, "Tu as quitté la file d'attente").waitFor({ timeout: T });
    await banner(tabs.c).waitFor({ state: 'detached', timeout: T });
    assert(entriesOf('c').join() === 'cancelled', `C's entries after leaving: ${entriesOf('c')}`);
    await shotOf(tabs.c, '96-c-left');
    await closeToasts(tabs.c);
    await queued(tabs.c, 'Revanche');
    assert(entriesOf('c').join() === 'cancelled,waiting', `C's entries after queueing again: ${entriesOf('c')}`);
    await shotOf(tabs.c, '96-c-queued-again');
    // Nobody is left waiting for the suites after this one.
    await banner(tabs.c).locator('[data-testid="solo-queue-leave"]').click();
    await banner(tabs.c).waitFor({ state: 'detached', timeout: T });
    await closeToasts(tabs.c);
  }, { needs: ready('c') });

  for (const t of Object.values(tabs)) await t?.close().catch(() => undefined);
}
