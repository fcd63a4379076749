// The discover panel as new players use it: C owns a public group with a
// public two-seat party, A owns a public party of his own. A, on his own
// client, follows C from the suggestions (C leaves them, and is still followed
// after a reload), joins C's group, and finds both parties under "Jouer":
// "Rejoindre" on C's until B takes the last seat ("Complet"), "Ouvrir" on his
// own. Then A and B start the buddy finder with the same game and language,
// both see "✨ Partenaire trouvé" with the other's pseudo, B's "Terminer"
// ends it for A, and closing the dialog while waiting leaves the queue.
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

export default async function discover(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Découverte ${stamp}`;
  const ownGroupName = `Maison ${stamp}`;
  const cTitle = `Duo ${stamp.slice(-5)}`;
  const aTitle = `Chez A ${stamp.slice(-5)}`;
  // A game nobody else queues for, so the pair is A and B.
  const buddyGame = `ds-${stamp}`.slice(0, 64);
  const people = { a: newAccount('dsa'), b: newAccount('dsb'), c: newAccount('dsc'), d: newAccount('dsd') };
  const COMMANDS = ['search_global', 'group_browse_public', 'group_join_by_id', 'relations_follow', 'relations_my_graph', 'group_create', 'group_party_create',
    'parties_global_list', 'group_party_join'];
  const BUDDY = ['buddy_finder_join', 'buddy_finder_status', 'buddy_finder_leave', 'buddy_finder_end'];
  const ids = {};
  const tokens = {};
  let groupId = '';
  let cPartyId = '';
  let aPartyId = '';
  let tabA = null;
  let tabB = null;
  const ready = (...more) => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all([...COMMANDS, ...more].map(hasCommand))).every(Boolean);
  const readyA = (...more) => async () => !!(tabA && groupId) && (await ready(...more)());
  const readyAB = () => async () => !!tabB && (await readyA(...BUDDY)());

  const test = testWithShots(h, 'discover', () => ({ a: tabA, b: tabB }));
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const panel = (p) => p.locator('[data-testid="discover-panel"]');
  const userCard = (p, id) => panel(p).locator(`[data-testid="discover-user"][data-user-id="${id}"]`);
  const groupCard = (p, id) => panel(p).locator(`[data-testid="discover-group"][data-group-id="${id}"]`);
  const partyCard = (p, id) => panel(p).locator(`[data-testid="discover-party"][data-party-id="${id}"]`);

  const openDiscover = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="discover"]');
    await panel(p).waitFor({ timeout: T });
  };
  const pickTab = (p, name) => panel(p).getByRole('tab', { name: new RegExp(`^${name}`) }).click();
  // The longest page, so a card is not hidden on page 2 of a busy database.
  const longestPage = async (p) => {
    const size = panel(p).locator('[data-testid="pager"] select');
    if ((await size.count()) > 0) await size.selectOption('48');
  };
  // The panel reads the 20 players seen most lately, and every client still
  // open from earlier suites keeps signalling its presence: C and B signal
  // theirs just before a load, as their own clients would, so they are among
  // those 20 however long the run.
  const seenNow = async (...keys) => {
    for (const key of keys) {
      const beat = await backend('presence_heartbeat', { token: tokens[key] });
      assert(beat.ok, `presence_heartbeat: ${beat.error}`);
    }
  };
  const search = async (p, text) => {
    // The panel filters as the box is typed in; a click outside would empty it.
    await p.fill('[data-testid="search-input"]', text);
  };

  await test('C owns a public group with a two-seat public party, A a party of his own; A opens Discover', async () => {
    for (const key of ['c', 'b', 'd', 'a']) ({ token: tokens[key], id: ids[key] } = await registerByCommand(h, sql, people[key]));
    const created = await backend('group_create', { token: tokens.c, name: groupName, description: 'Groupe de la découverte', icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    // Three members, so the group stands among the most populated public ones.
    for (const key of ['b', 'd']) {
      const joined = await backend('group_join_by_id', { token: tokens[key], groupId });
      assert(joined.ok, `group_join_by_id: ${joined.error}`);
    }
    const party = await backend('group_party_create', { token: tokens.c, groupId, partyType: 'community', title: cTitle, gameSlug: 'rust', capacity: 2, connectionInfo: null, description: null, visibility: 'public' });
    assert(party.ok, `group_party_create: ${party.error}`);
    cPartyId = sql(`SELECT id FROM group_parties WHERE title = '${cTitle}'`);
    const own = await backend('group_create', { token: tokens.a, name: ownGroupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(own.ok, `group_create: ${own.error}`);
    const ownGroupId = sql(`SELECT id FROM \`groups\` WHERE name = '${ownGroupName}'`);
    const mine = await backend('group_party_create', { token: tokens.a, groupId: ownGroupId, partyType: 'community', title: aTitle, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
    assert(mine.ok, `group_party_create: ${mine.error}`);
    aPartyId = sql(`SELECT id FROM group_parties WHERE title = '${aTitle}'`);
    tabA = await openClientAs(h, people.a, 'client-dsa');
    await seenNow('c', 'b');
    await openDiscover(tabA);
  }, { needs: ready() });

  await test('A follows C from the suggestions: C leaves them and is still followed after a reload', async () => {
    await pickTab(tabA, 'Profils');
    await panel(tabA).getByText('Suggestions pour toi').waitFor({ timeout: T });
    await longestPage(tabA);
    await userCard(tabA, ids.c).waitFor({ timeout: T });
    await shotOf(tabA, '75-suggestions');
    await userCard(tabA, ids.c).getByTestId('discover-follow').click();
    await userCard(tabA, ids.c).waitFor({ state: 'detached', timeout: T });
    await panel(tabA).locator('[data-testid="discover-marked"]').getByText('1 suivi').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM user_follows WHERE follower_id = ${ids.a} AND followee_id = ${ids.c}`) === '1', 'the follow was not stored');
    await seenNow('c', 'b');
    await tabA.reload();
    await tabA.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await openDiscover(tabA);
    await panel(tabA).getByText('Suggestions pour toi').waitFor({ timeout: T });
    await longestPage(tabA);
    // B registered after C: once B is listed, the list is loaded and C is not in it.
    await userCard(tabA, ids.b).waitFor({ timeout: T });
    assert((await userCard(tabA, ids.c).count()) === 0, 'C is suggested again after the reload');
    await search(tabA, people.c.pseudo);
    const card = userCard(tabA, ids.c);
    await card.waitFor({ timeout: T });
    await card.locator('[data-testid="discover-relation"]').getByText('Suivi').waitFor({ timeout: T });
    assert((await card.getByTestId('discover-follow').innerText()).trim() === 'Suivi', 'the card does not read "Suivi"');
    await shotOf(tabA, '75-followed-after-reload');
    await search(tabA, '');
  }, { needs: readyA() });

  await test('A joins C\'s public group from the "Groupes" tab', async () => {
    await pickTab(tabA, 'Groupes');
    await panel(tabA).getByText('Groupes actifs').waitFor({ timeout: T });
    await longestPage(tabA);
    const card = groupCard(tabA, groupId);
    await card.waitFor({ timeout: T });
    await card.getByTestId('discover-join').click();
    await toast(tabA, 'Groupe rejoint').waitFor({ timeout: T });
    await card.waitFor({ state: 'detached', timeout: T });
    await panel(tabA).locator('[data-testid="discover-marked"]').getByText('1 rejoint').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${ids.a}`) === '1', 'A is not a member');
    await shotOf(tabA, '75-group-joined');
    await closeToasts(tabA);
  }, { needs: readyA() });

  await test('"Jouer" lists C\'s public party to join, "Complet" once B takes the last seat, and "Ouvrir" on A\'s own', async () => {
    await pickTab(tabA, 'Jouer');
    const cCard = partyCard(tabA, cPartyId);
    await cCard.waitFor({ timeout: T });
    assert((await cCard.getByTestId('discover-party-action').innerText()).trim() === 'Rejoindre', 'C\'s party does not offer "Rejoindre"');
    const aCard = partyCard(tabA, aPartyId);
    await aCard.waitFor({ timeout: T });
    assert((await aCard.getByTestId('discover-party-action').innerText()).trim() === 'Ouvrir', 'A\'s own party does not read "Ouvrir"');
    await shotOf(tabA, '75-play-open');
    const joined = await backend('group_party_join', { token: tokens.b, partyId: Number(cPartyId) });
    assert(joined.ok, `group_party_join: ${joined.error}`);
    // One refresh of the list (8 s) at most.
    await panel(tabA).locator(`[data-testid="discover-party"][data-party-id="${cPartyId}"][data-action="full"]`).waitFor({ timeout: budget(8000) + T });
    const button = cCard.getByTestId('discover-party-action');
    assert((await button.innerText()).trim() === 'Complet' && (await button.isDisabled()), 'the full party can still be joined');
    await shotOf(tabA, '75-play-full');
    await aCard.getByTestId('discover-party-action').click();
    await tabA.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${aPartyId}"]`).waitFor({ timeout: T });
    await tabA.locator('[data-testid="parties-pane"]:not([hidden]) .qzn-backbar button').click();
  }, { needs: readyA() });

  const openBuddy = async (p) => {
    await openDiscover(p);
    await panel(p).getByTestId('discover-buddy-open').click();
    const dialog = p.locator('[data-testid="buddy-finder"]');
    await dialog.waitFor({ timeout: T });
    return dialog;
  };
  const startBuddy = async (p) => {
    const dialog = await openBuddy(p);
    await p.locator('[data-testid="buddy-finder"][data-phase="idle"]').waitFor({ timeout: T });
    await p.fill('[data-testid="buddy-game"]', buddyGame);
    await p.fill('[data-testid="buddy-language"]', 'FR');
    await p.click('[data-testid="buddy-start"]');
    await p.locator('[data-testid="buddy-waiting"]').waitFor({ timeout: T });
    return dialog;
  };

  await test('A and B start the buddy finder with the same game and language and both see the other', async () => {
    tabB = await openClientAs(h, people.b, 'client-dsb');
    const dialogA = await startBuddy(tabA);
    await shotOf(tabA, '75-buddy-waiting');
    const dialogB = await startBuddy(tabB);
    // One pass of the pairing loop (5 s) and one poll (2 s).
    for (const [p, other] of [[tabA, people.b], [tabB, people.a]]) {
      const dialog = p === tabA ? dialogA : dialogB;
      await p.getByText('✨ Partenaire trouvé').waitFor({ timeout: budget(7000) + T });
      await dialog.locator('[data-testid="buddy-partner"]').getByText(other.pseudo).waitFor({ timeout: T });
    }
    await shotOf(tabA, '75-buddy-found-a');
    await shotOf(tabB, '75-buddy-found-b');
    const rows = sql(`SELECT user_id, paired_user_id, status FROM buddy_finder_queue WHERE game_slug = '${buddyGame}' ORDER BY user_id`);
    const expected = [[ids.a, ids.b], [ids.b, ids.a]].sort((x, y) => Number(x[0]) - Number(y[0])).map(([u, p]) => `${u}\t${p}\tmatched`).join('\n');
    assert(rows === expected, `the pair is not stored as both matched: ${rows}`);
  }, { needs: readyA(...BUDDY) });

  await test('B\'s "Terminer" ends the pair for A too', async () => {
    await tabB.bringToFront();
    await tabB.click('[data-testid="buddy-end"]');
    await tabB.locator('[data-testid="buddy-finder"][data-phase="idle"]').waitFor({ timeout: T });
    // A reads the matched status every 10 s.
    await tabA.bringToFront();
    await tabA.locator('[data-testid="buddy-finder"][data-phase="idle"]').waitFor({ timeout: budget(10000) + T });
    await shotOf(tabA, '75-buddy-ended-a');
    assert(sql(`SELECT COUNT(*) FROM buddy_finder_queue WHERE game_slug = '${buddyGame}' AND status = 'ended'`) === '2', 'both entries are not ended');
    await tabB.keyboard.press('Escape');
    await tabB.locator('[data-testid="buddy-finder"]').waitFor({ state: 'detached', timeout: T });
  }, { needs: readyAB() });

  await test('closing the dialog while waiting leaves the queue', async () => {
    await tabA.bringToFront();
    await tabA.fill('[data-testid="buddy-game"]', buddyGame);
    await tabA.click('[data-testid="buddy-start"]');
    await tabA.locator('[data-testid="buddy-waiting"]').waitFor({ timeout: T });
    await tabA.getByRole('dialog').getByRole('button', { name: 'Fermer la fenêtre' }).click();
    await tabA.locator('[data-testid="buddy-finder"]').waitFor({ state: 'detached', timeout: T });
    const newest = () => sql(`SELECT status FROM buddy_finder_queue WHERE user_id = ${ids.a} ORDER BY id DESC LIMIT 1`);
    await waitUntil(h, "A's entry cancelled", () => newest() === 'cancelled', T).catch(() => undefined);
    assert(newest() === 'cancelled', `A's entry is ${newest()}`);
    await closeToasts(tabA);
    await shotOf(tabA, '75-buddy-left');
  }, { needs: readyAB() });

  for (const t of [tabA, tabB]) if (t) await t.close().catch(() => undefined);
}
