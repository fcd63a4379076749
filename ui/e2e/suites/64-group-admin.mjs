// The group administration panel with three accounts on one database: the
// first makes an invitation in Général and a second, in his own client,
// joins with the pasted link; the first creates a role in Rôles and gives it
// to the second, kicks him from Membres, turns approval on in Sécurité, and a
// third account joining by the link waits.
import { join } from 'node:path';
import { sqlRunner, challengeFields, closeToasts } from '../support.mjs';

export default async function groupAdmin(h) {
  const { test: runTest, page, backend, hasCommand, assert, shot, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Admin ${stamp}`;
  const roleName = `Éclaireur ${stamp.slice(-4)}`;
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needsOf = (...commands) => async () =>
    (await page.locator('[data-testid="main-layout"]').count()) > 0 &&
    (await Promise.all(['group_create', 'group_my_list', 'group_permissions', 'group_invite_create', 'group_join', ...commands].map(has))).every(Boolean);
  const needsGroup = (...commands) => async () => !!groupId && (await needsOf(...commands)());
  let tab = null;
  let second = null;
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        await page.screenshot({ path: join(artifacts, `failed-group-admin-${++failures}.png`) }).catch(() => undefined);
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-group-admin-tab-${failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const challenge = () => challengeFields(backend);
  const register = async (who) => {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challenge()) });
    assert(reg.ok, `registration refused: ${reg.error}`);
  };
  const userId = (who) => sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  const openGroups = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  };
  const openAdmin = async (tabName) => {
    await page.bringToFront();
    await openGroups(page);
    await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await page.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    await page.getByRole('tab', { name: 'Admin', exact: true }).click();
    await page.locator('[data-testid="group-admin"]').waitFor({ timeout: T });
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: tabName, exact: true }).click();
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
  const openSecondClient = async () => {
    if (tab) return;
    second = await h.startClient({}, 'client-admin-b');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[group admin tab] ${e}`));
    tab.on('dialog', (d) => d.accept().catch(() => undefined));
    await tab.goto(second.url);
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
  };
  const joinByLink = async (who, link) => {
    await register(who);
    await openSecondClient();
    await tab.bringToFront();
    await signInTab(who);
    await openGroups(tab);
    await tab.click('[data-testid="groups-join-open"]');
    await tab.fill('#group-join-code', link);
    await tab.click('[data-testid="group-join-submit"]');
  };
  // The page's confirmations (kick) are accepted.
  const acceptDialogs = (d) => d.accept().catch(() => undefined);
  page.on('dialog', acceptDialogs);
  const b = newAccount('ab');
  const c = newAccount('ac');
  let groupId = '';
  let link = '';

  await test('the owner makes an invitation in Général and a second account joins with the pasted link', async () => {
    await openGroups(page);
    await closeToasts(page);
    await page.click('[data-testid="groups-create-open"]');
    await page.fill('#group-create-name', groupName);
    await page.fill('#group-create-city', 'Lille');
    await page.fill('#group-create-description', 'Soirées CS2 à Lille');
    await page.click('[data-testid="group-create-submit"]');
    await page.locator('[data-testid="gp-name"]').filter({ hasText: groupName }).waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await openAdmin('Général');
    // The description field shows the one the group has, with its count.
    const description = page.locator('[data-testid="admin-description"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="admin-description"]')?.value === 'Soirées CS2 à Lille', null, { timeout: T });
    await page.locator('[data-testid="group-admin"]').getByText('19/240').waitFor({ timeout: T });
    assert((await description.getAttribute('placeholder')) === 'Laisser vide pour ne pas changer', 'the description field lost its hint');
    const invites = page.locator('[data-testid="admin-invites"]');
    await invites.waitFor({ timeout: T });
    await page.click('[data-testid="admin-invite-create"]');
    const row = page.locator('[data-testid="admin-invite-row"]').first();
    await row.waitFor({ timeout: T });
    link = (await row.getAttribute('data-link')) ?? '';
    // Without a short invite address the code itself is shared (no loopback link).
    assert(/^[A-Z0-9]+$|\/i\/[A-Z0-9]+$/i.test(link), `invite link is "${link}"`);
    await row.getByText('0/∞ util.').waitFor({ timeout: T });
    await shot('64-group-admin-general');
    await joinByLink(b, link);
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    // A plain member gets no Admin tab.
    assert((await tab.getByRole('tab', { name: 'Admin', exact: true }).count()) === 0, 'a member sees the Admin tab');
    assert(sql(`SELECT role FROM group_members WHERE group_id = '${groupId}' AND user_id = ${userId(b)}`) === 'member', 'the second account did not join');
  }, { needs: needsOf() });

  await test('the owner creates a role in Rôles and gives it to the second account', async () => {
    await openAdmin('Rôles');
    await page.locator('[data-testid="admin-roles"] [data-testid="role-row"][data-role-name="Owner"]').waitFor({ timeout: T });
    await page.click('[data-testid="role-new"]');
    const dialog = page.getByRole('dialog', { name: 'Nouveau rôle' });
    await dialog.waitFor({ timeout: T });
    await page.click('[data-testid="role-save"]');
    await dialog.getByText('Nom requis').waitFor({ timeout: T });
    await page.fill('[data-testid="role-name"]', roleName);
    await dialog.locator('input[data-key="kick_members"]').check();
    await shot('64-group-admin-role-form');
    await page.click('[data-testid="role-save"]');
    await page.locator('.qzn-toast').filter({ hasText: 'Rôle créé' }).first().waitFor({ timeout: T });
    const roleRow = page.locator(`[data-testid="role-row"][data-role-name="${roleName}"]`);
    await roleRow.getByText('3 permissions · 0 membre').waitFor({ timeout: T });
    await roleRow.getByRole('button', { name: 'Gérer les membres' }).click();
    const box = page.locator(`[data-testid="role-members"] input[data-user-id="${userId(b)}"]`);
    await box.waitFor({ timeout: T });
    // The box follows the server's answer.
    await box.click();
    await page.locator(`[data-testid="role-members"] input[data-user-id="${userId(b)}"]:checked`).waitFor({ timeout: T });
    await roleRow.getByText('3 permissions · 1 membre').waitFor({ timeout: T });
    await shot('64-group-admin-role-members');
    await page.keyboard.press('Escape');
    const held = sql(`SELECT COUNT(*) FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE r.group_id = '${groupId}' AND r.name = '${roleName}' AND a.user_id = ${userId(b)}`);
    assert(held === '1', 'the role was not given');
  }, { needs: needsGroup('group_custom_role_list', 'group_custom_role_create', 'group_custom_role_assign', 'group_member_custom_roles_list') });

  await test('the owner kicks the second account from Membres', async () => {
    await openAdmin('Membres');
    const row = page.locator(`[data-testid="admin-member-row"][data-user-id="${userId(b)}"]`);
    await row.waitFor({ timeout: T });
    // Nobody acts on the owner's own row.
    const own = page.locator(`[data-testid="admin-member-row"][data-user-id="${userId(account)}"]`);
    assert(await own.getByRole('button', { name: 'Kick' }).isDisabled(), 'the owner may kick himself');
    await shot('64-group-admin-members');
    await row.getByRole('button', { name: 'Kick' }).click();
    await page.locator('.qzn-toast').filter({ hasText: 'Membre expulsé' }).first().waitFor({ timeout: T });
    await row.waitFor({ state: 'detached', timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${userId(b)}`) === '0', 'the second account is still a member');
  }, { needs: needsGroup('group_members_with_roles', 'group_kick_member') });

  await test('with approval on in Sécurité, a third account joining by the link waits', async () => {
    await openAdmin('Sécurité');
    const approval = page.locator('[data-testid="admin-security"] input[data-key="require_approval"]');
    await approval.waitFor({ timeout: T });
    await approval.check();
    await page.locator('.qzn-toast').filter({ hasText: 'Sécurité mise à jour' }).first().waitFor({ timeout: T });
    await shot('64-group-admin-security');
    // Read back as stored.
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Général', exact: true }).click();
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Sécurité', exact: true }).click();
    await page.locator('[data-testid="admin-security"] input[data-key="require_approval"]:checked').waitFor({ timeout: T });
    assert(sql(`SELECT require_approval FROM group_security_config WHERE group_id = '${groupId}'`) === '1', 'approval is not stored');
    await joinByLink(c, link);
    await tab.locator('[data-testid="group-join-pending"]').waitFor({ timeout: T });
    await shotOf(tab, '64-group-admin-join-pending');
    await tab.keyboard.press('Escape');
  }, { needs: needsGroup('group_security_get', 'group_security_set') });

  page.off('dialog', acceptDialogs);
  if (tab) await tab.close().catch(() => undefined);
  second?.child.kill('SIGTERM');
  await page.bringToFront().catch(() => undefined);
}
