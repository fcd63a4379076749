// Groups with three accounts on one database: the first creates a group from
// the groups screen; a second, in his own client, finds it among the public
// groups, previews and joins it, and both show in Membres; with approval on
// and an invite code made through the bridge, a third pastes the link and
// sees the waiting status while the first is notified; the first deletes the
// group from the context menu by typing its name.
import { join } from 'node:path';
import { budget, challengeFields, sqlRunner } from '../support.mjs';

export default async function groups(h) {
  const { test: runTest, page, backend, hasCommand, assert, shot, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Crew ${stamp}`;
  // Each step waits for the commands it drives; a back end without them
  // skips the step (the group made by the first one is still deleted).
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needsOf = (...commands) => async () =>
    (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(['group_create', 'group_my_list', 'group_about', ...commands].map(has))).every(Boolean);
  const needsCreated = (...commands) => async () => !!groupId && (await needsOf(...commands)());
  let tab = null;
  let second = null;
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-groups-tab-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const challenge = () => challengeFields(backend);
  const register = async (who) => {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challenge()) });
    assert(reg.ok, `registration refused: ${reg.error}`);
  };
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openGroups = async (p) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  };
  const signInTab = async (who) => {
    await tab.waitForSelector('[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="main-layout"]').count()) > 0) {
      await tab.click('[data-testid="user-menu"]');
      await tab.click('[data-testid="logout"]');
    }
    await tab.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await tab.fill('#login-email', who.email);
    await tab.fill('#login-password', who.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
  };
  let groupId = '';
  // The other accounts use a client of their own, as other users would.
  const openSecondClient = async () => {
    if (tab) return;
    second = await h.startClient({}, 'client-b');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[groups tab] ${e}`));
    tab.on('dialog', (d) => d.accept().catch(() => undefined));
    await tab.goto(second.url);
    // A new origin shows the tutorial first (an address used before by
    // another suite's client may not).
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
  };
  const b = newAccount('gb');
  const c = newAccount('gc');

  await test('the first account creates a group from the groups screen', async () => {
    await openGroups(page);
    await page.getByText('Aucun groupe sélectionné').waitFor({ timeout: T });
    // The dialog closes on Escape and keeps nothing.
    await page.click('[data-testid="groups-create-open"]');
    await page.getByRole('dialog', { name: 'Créer un groupe' }).waitFor({ timeout: T });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached', timeout: T });
    await page.click('[data-testid="groups-create-open"]');
    await page.click('[data-testid="group-create-submit"]');
    await page.getByText('Le nom du groupe est obligatoire').waitFor({ timeout: T });
    await page.fill('#group-create-name', groupName);
    await page.fill('#group-create-description', 'On joue le soir, venez nombreux.');
    await page.fill('#group-create-city', 'Lyon');
    await shot('62-groups-create');
    await page.click('[data-testid="group-create-submit"]');
    await page.locator('.qzn-toast').filter({ hasText: 'Groupe créé' }).first().waitFor({ timeout: T });
    await page.locator('[data-testid="gp-name"]').filter({ hasText: groupName }).waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    assert(/^[0-9A-F]{12}$/.test(groupId), `group id is ${groupId}`);
    await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    await page.locator('[data-testid="gp-about"], [data-testid="gp-home"]').first().waitFor({ timeout: T });
    await shot('62-groups-created');
    // Still listed after a reload.
    await page.reload();
    await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await openGroups(page);
    await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
  }, { needs: needsOf('group_activity_feed') });

  await test('a second account in his own client finds it among public groups, previews and joins', async () => {
    await register(b);
    await openSecondClient();
    await signInTab(b);
    await openGroups(tab);
    await tab.getByRole('tab', { name: 'Publics' }).click();
    await tab.fill('[data-testid="groups-search"]', groupName);
    const row = tab.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`);
    await row.waitFor({ timeout: T });
    await shotOf(tab, '62-groups-public');
    await row.click();
    const preview = tab.locator('[data-testid="group-preview"]');
    await preview.getByText('On joue le soir, venez nombreux.').waitFor({ timeout: T });
    await preview.getByText('Actifs 7j').waitFor({ timeout: T });
    await shotOf(tab, '62-groups-preview');
    await tab.click('[data-testid="group-preview-join"]');
    await tab.locator('.qzn-toast').filter({ hasText: 'Groupe rejoint' }).first().waitFor({ timeout: T });
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    assert(sql(`SELECT role FROM group_members gm JOIN users u ON u.id = gm.user_id WHERE gm.group_id = '${groupId}' AND u.email = '${b.email}'`) === 'member', 'the second account is not a member');
    await tab.getByRole('tab', { name: 'Membres' }).click();
    await tab.locator('[data-testid="gp-member-card"]').nth(1).waitFor({ timeout: T });
    assert((await tab.locator('[data-testid="gp-members-count"]').innerText()) === '2/2 membre(s)', 'the second account does not see two members');
    await shotOf(tab, '62-groups-members-b');
  }, { needs: needsCreated('group_browse_public', 'group_public_preview', 'group_join_by_id', 'group_members_with_roles') });

  await test('the first account sees both members', async () => {
    await page.bringToFront();
    await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await page.getByRole('tab', { name: 'Membres' }).click();
    // Cards show nicknames (an earlier suite may have set one): find them by id.
    for (const email of [b.email, account.email]) {
      const id = sql(`SELECT id FROM users WHERE email = '${email}'`);
      await page.locator(`[data-testid="gp-member-card"][data-user-id="${id}"]`).waitFor({ timeout: T });
    }
    await shot('62-groups-members-a');
  }, { needs: needsCreated('group_browse_public', 'group_public_preview', 'group_join_by_id', 'group_members_with_roles') });

  await test('with approval on, a third account joining by link waits and the owner is notified', async () => {
    const login = (await backend('auth_login', { email: account.email, password: account.password, ...(await challenge()) })).value ?? {};
    const token = login.token ?? login.session?.token;
    assert(token, 'no token for the owner');
    const sec = await backend('group_security_set', { token, groupId, requireApproval: true, requireJsChallenge: true, honeypotEnabled: true });
    assert(sec.ok, `security refused: ${sec.error}`);
    const invite = await backend('group_invite_create', { token, groupId, maxUses: 5 });
    assert(invite.ok && invite.value?.code, `invite refused: ${invite.error}`);
    const code = invite.value.code;
    await register(c);
    await openSecondClient();
    await tab.bringToFront();
    await signInTab(c);
    await openGroups(tab);
    await tab.click('[data-testid="groups-join-open"]');
    await tab.fill('#group-join-code', `https://qu3nzo.test/i/${code}`);
    await tab.getByText(`Code détecté : ${code}`).waitFor({ timeout: T });
    await tab.click('[data-testid="group-join-submit"]');
    const waiting = tab.locator('[data-testid="group-join-pending"]');
    await waiting.waitFor({ timeout: T });
    const text = await waiting.innerText();
    assert(text === 'Demande envoyée — un admin du groupe doit l\'approuver.', `waiting text is "${text}"`);
    await shotOf(tab, '62-groups-join-pending');
    // The request is no member, the dialog stays, Escape closes it.
    assert((await tab.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).count()) === 0, 'the pending group is listed');
    await tab.keyboard.press('Escape');
    await tab.getByRole('dialog').waitFor({ state: 'detached', timeout: T });
    assert(sql(`SELECT uses FROM quenzo_invite_codes WHERE code = '${code}'`) === '1', 'the use was not counted');
    await page.bringToFront();
    await page.click('header button[aria-label="Notifications"]');
    await page.waitForSelector('[data-testid="notif-panel"]', { timeout: T });
    await page.locator('[data-testid="notif-panel"] [data-testid="notification"]').filter({ hasText: "Nouvelle demande d'adhésion" }).first().waitFor({ timeout: budget(40000) });
    await shot('62-groups-owner-notified');
    await page.keyboard.press('Escape');
  }, { needs: needsCreated('group_join', 'group_security_set', 'group_invite_create', 'notifications_list') });

  await test('the owner deletes the group from the context menu by typing its name', async () => {
    await openGroups(page);
    const row = page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`);
    await row.click({ button: 'right' });
    await page.locator('[data-testid="group-menu"]').waitFor({ timeout: T });
    await shot('62-groups-menu');
    await page.getByRole('menuitem', { name: 'Supprimer le groupe…' }).click();
    await page.fill('#group-ask-input', 'pas le bon nom');
    await page.click('[data-testid="group-ask-submit"]');
    await page.locator('.qzn-toast').filter({ hasText: 'Le nom ne correspond pas.' }).first().waitFor({ timeout: T });
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Supprimer le groupe…' }).click();
    await page.fill('#group-ask-input', `  ${groupName} `);
    await page.click('[data-testid="group-ask-submit"]');
    await page.locator('.qzn-toast').filter({ hasText: 'Groupe supprimé' }).first().waitFor({ timeout: T });
    await row.waitFor({ state: 'detached', timeout: T });
    await page.getByText('Aucun groupe sélectionné').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM \`groups\` WHERE id = '${groupId}'`) === '0', 'the group is still stored');
    await shot('62-groups-deleted');
  }, { needs: needsCreated('group_delete') });

  if (tab) await tab.close().catch(() => undefined);
  second?.child.kill('SIGTERM');
  await page.bringToFront().catch(() => undefined);
}
