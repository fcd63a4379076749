// Parties with three new accounts on one database, each on its own client: A
// owns a group, turns "Partage écran" off in the
// admin Parties tab and finds it greyed in the creation dialog, then creates
// a public party; B, outside the group, finds it by its code and joins by
// number; A sees B among the members, invites C (A's friend), whose toast
// opens the party on "Accepter"; A offers the host role to B, who accepts,
// and the crown moves; B closes the party with "FERMER" and A is sent back.
// Last, a three-player tournament party runs to its final from the group's
// Parties tab.
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, openClientAs, sqlRunner, waitUntil } from '../support.mjs';

export default async function parties(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Parties ${stamp}`;
  const title = `Soirée ${stamp.slice(-5)}`;
  const cupTitle = `Coupe ${stamp.slice(-5)}`;
  const a = newAccount('pa');
  const b = newAccount('pb');
  const c = newAccount('pc');
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_get', 'parties_global_list', 'group_party_list', 'group_party_join', 'group_party_members',
    'group_party_flags_get', 'group_party_flags_set', 'party_my_permissions', 'party_invite_send', 'party_invite_inbox', 'party_invite_respond', 'party_invite_candidates',
    'group_party_transfer_offer', 'group_party_transfer_inbox', 'group_party_transfer_respond', 'group_party_close', 'friend_send_request', 'friend_accept'];
  const TOURNAMENT = ['group_tournament_start', 'group_tournament_matches', 'group_tournament_report_score'];
  const needs = (...more) => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all([...COMMANDS, ...more].map(has))).every(Boolean);
  const ids = {};
  const tokens = {};
  let groupId = '';
  let partyId = '';
  let code = '';
  let tabA = null;
  let tabB = null;
  let tabC = null;
  const ready = (...more) => async () => !!(tabA && tabB && tabC && groupId) && (await needs(...more)());
  const readyParty = () => async () => !!partyId && (await ready()());

  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, t] of [['a', tabA], ['b', tabB], ['c', tabC]]) if (t) await t.screenshot({ path: join(artifacts, `failed-parties-${label}-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();

  const openGroupTab = async (tabName) => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    if ((await tabA.locator('[data-testid="settings"]').count()) > 0) await tabA.getByRole('button', { name: 'Retour' }).first().click();
    // A party opened from another screen holds the parties pane until its back button.
    const back = tabA.locator('[data-testid="parties-pane"]:not([hidden]) .qzn-backbar button');
    if ((await back.count()) > 0) await back.click();
    await tabA.click('nav [data-tab="groupes"]');
    await tabA.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    // The list keeps the tab it was left on: A's group is among his own.
    await tabA.getByRole('tab', { name: 'Mes groupes' }).click();
    await tabA.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await tabA.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    await tabA.getByRole('tab', { name: tabName, exact: true }).click();
  };
  const partyScreen = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${partyId}"]`);

  await test('A owns a group; A, B and C open their own clients, C being A\'s friend', async () => {
    for (const [key, who] of [['a', a], ['b', b], ['c', c]]) {
      const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      tokens[key] = reg.value?.token ?? reg.value?.session?.token;
      ids[key] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
    }
    const sent = await backend('friend_send_request', { token: tokens.c, targetUserId: ids.a });
    assert(sent.ok, `friend_send_request: ${sent.error}`);
    const accepted = await backend('friend_accept', { token: tokens.a, peerUserId: ids.c });
    assert(accepted.ok, `friend_accept: ${accepted.error}`);
    const created = await backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    tabA = await openClientAs(h, a, 'client-pa');
    tabB = await openClientAs(h, b, 'client-pb');
    tabC = await openClientAs(h, c, 'client-pc');
  }, { needs: needs() });

  await test('A turns "Partage écran" off in the admin Parties tab; the creation dialog greys it', async () => {
    await openGroupTab('Admin');
    await tabA.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Parties', exact: true }).click();
    const share = tabA.locator('[data-testid="admin-party-kinds"] input[data-flag="share"]');
    await share.waitFor({ timeout: T });
    assert(await share.isChecked(), 'screen sharing starts off');
    await share.uncheck();
    await waitUntil(h, 'the switch saved', () => sql(`SELECT party_flag_share FROM \`groups\` WHERE id = '${groupId}'`) === '0', T).catch(() => undefined);
    assert(sql(`SELECT party_flag_share FROM \`groups\` WHERE id = '${groupId}'`) === '0', 'the switch was not saved');
    await shotOf(tabA, '70-admin-party-kinds');
    await tabA.getByRole('tab', { name: 'Parties', exact: true }).first().click();
    await tabA.locator('[data-testid="group-parties"]').waitFor({ timeout: T });
    await tabA.click('[data-testid="group-parties-create"]');
    const kind = tabA.locator('[data-testid="party-create"] [data-kind="share"]');
    await kind.waitFor({ timeout: T });
    await tabA.locator('[data-testid="party-create"] [data-kind="share"]:disabled').waitFor({ timeout: T });
    await kind.getByText("Type désactivé par l'admin de ce groupe").waitFor({ timeout: T });
    await shotOf(tabA, '70-create-share-greyed');
  }, { needs: ready() });

  await test('A creates a public party from the group', async () => {
    const dialog = tabA.locator('[data-testid="party-create"]');
    await tabA.fill('[data-testid="party-create-title"]', title);
    await tabA.selectOption('[data-testid="party-create-game"]', 'rust');
    await dialog.getByRole('button', { name: 'Suivant' }).click();
    // The recap names the game as the list did, not by its slug.
    const recap = (await tabA.locator('[data-testid="party-create-recap"]').innerText()).trim();
    assert(recap.endsWith(`${title} · 🔨 Rust`), `the recap reads "${recap}"`);
    await tabA.check('[data-testid="party-create-public"]');
    await shotOf(tabA, '70-create-step2');
    await tabA.click('[data-testid="party-create-submit"]');
    await toast(tabA, 'Partie créée').waitFor({ timeout: T });
    [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
    assert(/^\d+$/.test(partyId) && code, `party not stored: ${partyId} ${code}`);
    await tabA.locator(`[data-testid="group-parties"] [data-testid="party-row"][data-party-id="${partyId}"]`).waitFor({ timeout: T });
  }, { needs: ready() });

  await test('B, outside the group, finds it by its code within one refresh and joins by number', async () => {
    await tabB.bringToFront();
    await tabB.click('[data-testid="scope-trigger"]');
    await tabB.click('[role="option"][data-scope="servers"]');
    const pane = tabB.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).waitFor({ timeout: budget(6000) + T });
    await shotOf(tabB, '70-b-found-by-code');
    await pane.locator('[data-testid="parties-join-input"]').fill(partyId);
    await pane.locator('[data-testid="parties-join-input"]').press('Enter');
    await toast(tabB, `Partie #${partyId} rejointe`).waitFor({ timeout: T });
    await partyScreen(tabB).waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_party_members WHERE party_id = ${partyId} AND user_id = ${ids.b}`) === '1', 'B is not a member');
  }, { needs: readyParty() });

  await test('A opens the party and sees B among the members', async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    await tabA.locator(`[data-testid="group-parties"] [data-testid="party-row"][data-party-id="${partyId}"]`).click();
    await partyScreen(tabA).waitFor({ timeout: T });
    await partyScreen(tabA).locator(`[data-testid="party-member"][data-user-id="${ids.b}"]`).waitFor({ timeout: budget(10000) + T });
    // The member list is headed by the roles' labels, never the names the server stores.
    const headings = (await partyScreen(tabA).locator('[data-testid="party-members"] h5').allTextContents()).map((x) => x.trim());
    assert(headings.includes('Propriétaire') && !headings.some((x) => ['owner', 'admin', 'modérateur', 'membre'].includes(x)), `the member list reads ${JSON.stringify(headings)}`);
    await shotOf(tabA, '70-a-sees-b');
  }, { needs: readyParty() });

  await test('A invites C, whose toast opens the party on "Accepter"', async () => {
    await partyScreen(tabA).getByRole('button', { name: 'Inviter' }).click();
    const dialog = tabA.locator('[data-testid="party-invite-dialog"]');
    await dialog.locator(`[data-testid="party-invite-candidate"][data-user-id="${ids.c}"] input`).check({ timeout: T });
    await dialog.locator('[data-testid="party-invite-send"]').click();
    await toast(tabA, '1 invitation envoyée').waitFor({ timeout: T });
    // Everyone asked was invited: the dialog closes by itself.
    await dialog.waitFor({ state: 'detached', timeout: T });
    await tabC.bringToFront();
    const invite = toast(tabC, `Invitation à « ${title} »`);
    await invite.waitFor({ timeout: budget(5000) + T });
    await shotOf(tabC, '70-c-invitation-toast');
    await invite.getByRole('button', { name: 'Accepter' }).click();
    await partyScreen(tabC).waitFor({ timeout: T });
    assert(sql(`SELECT status FROM party_invitations WHERE party_id = ${partyId} AND to_user_id = ${ids.c}`) === 'accepted', 'the invitation is not accepted');
    await closeToasts(tabC);
  }, { needs: readyParty() });

  await test('A offers the host role to B; B accepts and the crown moves', async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    await partyScreen(tabA).getByRole('button', { name: 'Administration' }).click();
    const admin = tabA.locator('[data-testid="party-admin"]');
    await admin.getByRole('tab', { name: 'Owner', exact: true }).click();
    await admin.locator(`[data-testid="party-offer-host"][data-user-id="${ids.b}"]`).click();
    await toast(tabA, `Offre envoyée à ${b.pseudo}`).waitFor({ timeout: T });
    await admin.locator('[data-testid="party-pending-offer"]').waitFor({ timeout: T });
    await shotOf(tabA, '70-a-offer');
    await tabA.keyboard.press('Escape');
    await tabB.bringToFront();
    await tabB.locator('[data-testid="parties-pane"]:not([hidden]) .qzn-party-back').click();
    const offer = tabB.locator('[data-testid="party-transfer-inbox"] li').filter({ hasText: title });
    await offer.waitFor({ timeout: budget(10000) + T });
    await shotOf(tabB, '70-b-transfer-inbox');
    await offer.getByRole('button', { name: 'Accepter' }).click();
    await toast(tabB, `Tu es maintenant host de « ${title} »`).waitFor({ timeout: T });
    await partyScreen(tabB).waitFor({ timeout: T });
    await tabA.bringToFront();
    await partyScreen(tabA).locator(`[data-testid="party-member"][data-user-id="${ids.b}"] [data-testid="party-crown"]`).waitFor({ timeout: budget(10000) + T });
    await partyScreen(tabA).locator(`[data-testid="party-host"][data-user-id="${ids.b}"]`).waitFor({ timeout: T });
    await shotOf(tabA, '70-a-crown-moved');
  }, { needs: readyParty() });

  await test('B closes the party with "FERMER" and A is sent back', async () => {
    await tabB.bringToFront();
    await closeToasts(tabB);
    await partyScreen(tabB).getByRole('button', { name: 'Administration' }).click();
    const admin = tabB.locator('[data-testid="party-admin"]');
    await admin.getByRole('tab', { name: 'Owner', exact: true }).click();
    await admin.locator('[data-testid="party-close"]').click();
    await admin.locator('[data-testid="party-close-input"]').fill('fermer');
    assert(await admin.locator('[data-testid="party-close-confirm"]').isDisabled(), 'lower-case "fermer" may close the party');
    await admin.locator('[data-testid="party-close-input"]').fill('FERMER');
    // A's toast stays 3.2 s and may come with A's next poll, before B's own
    // toast is read: watch for it from the click on.
    const aToldClosed = toast(tabA, `« ${title} » a été fermée`).waitFor({ timeout: budget(5000) + 2 * T }).then(() => true, () => false);
    await admin.locator('[data-testid="party-close-confirm"]').click();
    await toast(tabB, 'Partie fermée').waitFor({ timeout: T });
    assert(sql(`SELECT status FROM group_parties WHERE id = ${partyId}`) === 'ended', 'the party is not ended');
    await tabA.bringToFront();
    assert(await aToldClosed, 'A was not told that the party was closed');
    await tabA.locator('[data-testid="parties-pane"]:not([hidden]) [data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await shotOf(tabA, '70-a-sent-back');
    for (const p of [tabA, tabB, tabC]) await closeToasts(p);
  }, { needs: readyParty() });

  await test('a three-player tournament party runs to its final from the group\'s Parties tab', async () => {
    await openGroupTab('Parties');
    await tabA.locator('[data-testid="group-parties"]').waitFor({ timeout: T });
    await tabA.click('[data-testid="group-parties-create"]');
    await tabA.locator('[data-testid="party-create"] [data-kind="tournament"]:not(:disabled)').click({ timeout: T });
    await tabA.fill('[data-testid="party-create-title"]', cupTitle);
    await tabA.selectOption('[data-testid="party-create-game"]', 'rust');
    await tabA.locator('[data-testid="party-create"]').getByRole('button', { name: 'Suivant' }).click();
    await tabA.check('[data-testid="party-create-public"]');
    await tabA.click('[data-testid="party-create-submit"]');
    await toast(tabA, 'Partie créée').waitFor({ timeout: T });
    const cupId = sql(`SELECT id FROM group_parties WHERE title = '${cupTitle}'`);
    for (const key of ['b', 'c']) {
      const joined = await backend('group_party_join', { token: tokens[key], partyId: Number(cupId) });
      assert(joined.ok, `group_party_join ${key}: ${joined.error}`);
    }
    await tabA.getByRole('tab', { name: 'Accueil', exact: true }).click();
    await tabA.getByRole('tab', { name: 'Parties', exact: true }).first().click();
    await tabA.locator(`[data-testid="group-parties"] [data-testid="party-row"][data-party-id="${cupId}"]`).click({ timeout: T });
    const bracket = tabA.locator(`[data-testid="party-bracket"][data-party-id="${cupId}"]`);
    await bracket.getByText('3 joueur(s) inscrit(s)').waitFor({ timeout: T });
    await bracket.locator('[data-testid="bracket-start"]').click();
    await toast(tabA, 'Tournoi lancé · Round 1 généré').waitFor({ timeout: T });
    await bracket.getByText('— bye (auto-qualifié) —').waitFor({ timeout: T });
    await shotOf(tabA, '70-bracket-round1');
    const open = bracket.locator('[data-testid="bracket-match"][data-decided="no"]');
    await open.first().locator('[data-testid="bracket-pick"]').first().click();
    await bracket.locator('[data-round="2"] [data-testid="bracket-match"]').waitFor({ timeout: T });
    await bracket.locator('[data-round="2"] [data-testid="bracket-pick"]').first().click();
    await bracket.locator('[data-testid="bracket-champion"]').waitFor({ timeout: T });
    await shotOf(tabA, '70-bracket-final');
    await closeToasts(tabA);
  }, { needs: ready(...TOURNAMENT) });

  for (const t of [tabA, tabB, tabC]) await t?.close().catch(() => undefined);
}
