// Group channels with two clients on one database, as new users would use
// them: the first account creates a group and an invitation, the second joins
// with the pasted link; the first creates a text and a voice channel and a
// role and keeps sending in the text channel to that role; the second's post
// is refused until the role is his, then the first sees it; the first warns
// the people present and deletes the channel, which closes the second's view.
// Kicking from Membres and the approval in Sécurité are the administration
// panel's suite.
import { join } from 'node:path';
import { budget, challengeFields, sqlRunner } from '../support.mjs';

export default async function groupChannels(h) {
  const { test: runTest, page, backend, hasCommand, assert, shot, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Salons ${stamp}`;
  const roleName = `Stratège ${stamp.slice(-4)}`;
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const CHANNEL_COMMANDS = ['channels_list', 'channel_categories_list', 'channel_create', 'channel_settings_get', 'group_channel_my_caps', 'group_channel_perms_get', 'group_channel_perms_set', 'posts_feed_channel'];
  const needsOf = (...commands) => async () =>
    (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(['group_create', 'group_my_list', 'group_join', 'group_invite_create', 'group_permissions', ...CHANNEL_COMMANDS, ...commands].map(has))).every(Boolean);
  const needsGroup = (...commands) => async () => !!groupId && (await needsOf(...commands)());
  const needsChannel = (...commands) => async () => !!textChannelId && !!tab && (await needsGroup(...commands)());

  let tab = null;
  let second = null;
  let failures = 0;
  let groupId = '';
  let textChannelId = '';
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-channels-tab-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const b = newAccount('cb');
  const register = async (who) => {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    // New accounts are held to a few posts a day: lift it for the run.
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE email = '${who.email}'`);
  };
  const userId = (who) => sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openGroup = async (p) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await p.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
  };
  const openAdmin = async (tabName) => {
    await page.bringToFront();
    await openGroup(page);
    await page.getByRole('tab', { name: 'Admin', exact: true }).click();
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: tabName, exact: true }).click();
  };
  const openChannels = async (p) => {
    await p.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Channels' }).click();
    // The tab reopens the last channel once its list has loaded (the list
    // shows first): go back until the loaded list is what stays.
    const back = p.locator('[data-testid="channels-back"]');
    const loaded = p.locator('[data-testid="channels-tab"]').locator('[data-testid="channel-card"], :text("Aucun channel")');
    for (const until = Date.now() + T; ; await p.waitForTimeout(200)) {
      if (await back.count()) await back.first().click();
      else if (await loaded.count()) break;
      if (Date.now() > until) throw new Error('the channel list did not show');
    }
  };
  const openChannel = async (p, name) => {
    await openChannels(p);
    await p.locator(`[data-testid="channel-card"][data-channel-name="${name}"] .qzn-ch-card-open`).click();
    await p.locator('[data-testid="channel-view"]').waitFor({ timeout: T });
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
    second = await h.startClient({}, 'client-b');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[channels tab] ${e}`));
    tab.on('dialog', (d) => d.accept().catch(() => undefined));
    await tab.goto(second.url);
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
  };
  const joinByLink = async (p, link) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    await p.click('[data-testid="groups-join-open"]');
    await p.fill('#group-join-code', link);
    await p.click('[data-testid="group-join-submit"]');
  };
  const publishInChannel = async (p, text) => {
    await p.click('[data-testid="channel-new-post"]');
    const composer = p.locator('[data-testid="composer"]');
    await composer.waitFor({ timeout: T });
    await composer.locator('[data-testid="composer-editor"]').click();
    await p.keyboard.type(text);
    await composer.locator('[data-testid="composer-publish"]').click();
  };
  const post = (p, text) => p.locator('[data-testid="channel-posts"] [data-testid="post-card"]').filter({ hasText: text }).first();

  await test('the first account creates a group and an invitation; the second joins with the pasted link', async () => {
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE email = '${account.email}'`);
    await leaveSettings(page);
    await page.click('nav [data-tab="groupes"]');
    await page.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    await page.click('[data-testid="groups-create-open"]');
    await page.fill('#group-create-name', groupName);
    await page.click('[data-testid="group-create-submit"]');
    await toast(page, 'Groupe créé').waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    assert(groupId, 'the group is not stored');
    await openAdmin('Général');
    await page.click('[data-testid="admin-invite-create"]');
    const row = page.locator('[data-testid="admin-invite-row"]').first();
    await row.waitFor({ timeout: T });
    const link = (await row.getAttribute('data-link')) ?? '';
    await register(b);
    await openSecondClient();
    await signInTab(b);
    await joinByLink(tab, link);
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${userId(b)}`) === '1', 'the second account did not join');
  }, { needs: needsOf() });

  await test('the first account creates a text and a voice channel from the Channels tab', async () => {
    await page.bringToFront();
    await openGroup(page);
    await openChannels(page);
    await page.getByText('Aucun channel pour ces filtres').waitFor({ timeout: T });
    // A name too short is refused before any call; Escape closes the dialog.
    await page.click('[data-testid="channel-create-open"]');
    const dialog = page.getByRole('dialog', { name: 'Créer un channel' });
    await dialog.waitFor({ timeout: T });
    await page.fill('#channel-create-name', 'é');
    await page.click('[data-testid="channel-create-submit"]');
    await toast(page, 'Nom de channel trop court (min 2 caractères)').waitFor({ timeout: T });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: T });
    await page.click('[data-testid="channel-create-open"]');
    await page.fill('#channel-create-name', 'Salon Tactique');
    await page.getByTestId('channel-saved-as').filter({ hasText: '#salon-tactique' }).waitFor({ timeout: T });
    await page.fill('#channel-create-topic', 'Les plans du soir');
    await page.getByRole('radio', { name: '#38bdf8' }).click();
    await shot('63-channels-create');
    await page.click('[data-testid="channel-create-submit"]');
    await toast(page, 'Channel créé').waitFor({ timeout: T });
    await page.click('[data-testid="channel-create-open"]');
    await page.fill('#channel-create-name', 'vocal-soiree');
    await page.getByRole('radio', { name: 'Vocal' }).check();
    await page.click('[data-testid="channel-create-submit"]');
    await toast(page, '« vocal-soiree » est prêt.').waitFor({ timeout: T });
    await page.locator('[data-testid="channel-card"][data-channel-name="salon-tactique"]').waitFor({ timeout: T });
    await page.locator('[data-testid="channel-card"][data-channel-name="vocal-soiree"]').waitFor({ timeout: T });
    textChannelId = sql(`SELECT id FROM group_text_channels WHERE group_id = '${groupId}' AND name = 'salon-tactique'`);
    assert(sql(`SELECT channel_type FROM group_text_channels WHERE group_id = '${groupId}' AND name = 'vocal-soiree'`) === 'voice', 'the voice channel is stored as text');
    await page.getByRole('tab', { name: 'Vocal' }).click();
    assert((await page.locator('[data-testid="channel-card"]').count()) === 1, 'the voice filter does not show one channel');
    await page.getByRole('tab', { name: 'Tous' }).click();
    await shot('63-channels-list');
    // The voice channel opens on its voice surface.
    await openChannel(page, 'vocal-soiree');
    await page.getByRole('tab', { name: 'Vocal', selected: true }).waitFor({ timeout: T });
    await shot('63-channels-voice');
  }, { needs: needsGroup('channel_create', 'channel_mark_read') });

  await test('sending is kept to a role: the second account is refused, then posts once given the role, and the first sees it', async () => {
    // The role, from the administration panel.
    await openAdmin('Rôles');
    await page.click('[data-testid="role-new"]');
    await page.getByRole('dialog', { name: 'Nouveau rôle' }).waitFor({ timeout: T });
    await page.fill('[data-testid="role-name"]', roleName);
    await page.click('[data-testid="role-save"]');
    await toast(page, 'Rôle créé').waitFor({ timeout: T });
    const roleId = sql(`SELECT id FROM group_custom_roles WHERE group_id = '${groupId}' AND name = '${roleName}'`);
    await openChannel(page, 'salon-tactique');
    await page.click('[data-testid="channel-settings-open"]');
    const matrix = page.locator('[data-testid="channel-perm-matrix"]');
    await matrix.waitFor({ timeout: T });
    await page.getByRole('checkbox', { name: `Écrire — ${roleName}` }).check();
    await matrix.getByText('restreint').waitFor({ timeout: T });
    await shot('63-channels-settings');
    await page.keyboard.press('Escape');
    assert(sql(`SELECT can_send FROM group_channel_role_perms WHERE channel_id = ${textChannelId} AND role_id = ${roleId}`) === '1', 'the role row is not stored');

    await tab.bringToFront();
    await openGroup(tab);
    await openChannel(tab, 'salon-tactique');
    await tab.getByText("Aucun post pour l'instant").waitFor({ timeout: T });
    await publishInChannel(tab, `Plan B ${stamp}`);
    await toast(tab, 'Échec publication').waitFor({ timeout: T });
    await shotOf(tab, '63-channels-refused');
    assert(sql(`SELECT COUNT(*) FROM posts WHERE channel_id = ${textChannelId}`) === '0', 'the refused post is stored');

    await page.bringToFront();
    await openAdmin('Rôles');
    const roleRow = page.locator(`[data-testid="role-row"][data-role-name="${roleName}"]`);
    await roleRow.getByRole('button', { name: 'Gérer les membres' }).click();
    await page.locator(`[data-testid="role-members"] input[data-user-id="${userId(b)}"]`).check();
    await roleRow.getByText('1 membre').waitFor({ timeout: T });
    await page.keyboard.press('Escape');
    await tab.bringToFront();
    // The composer kept the text: publishing again goes through.
    await tab.locator('[data-testid="composer"] [data-testid="composer-publish"]').click();
    await toast(tab, 'Post publié').waitFor({ timeout: T });
    await post(tab, `Plan B ${stamp}`).waitFor({ timeout: T });
    await shotOf(tab, '63-channels-posted');
    await openChannel(page, 'salon-tactique');
    // Polled every 4 s: the new post joins at the bottom.
    await post(page, `Plan B ${stamp}`).waitFor({ timeout: T });
    await shot('63-channels-post-seen');
  }, { needs: needsChannel('group_custom_role_list', 'group_custom_role_create', 'group_custom_role_assign', 'group_member_custom_roles_list', 'posts_create') });

  await test('the first account warns the people present and deletes the channel; the second sees the warning and goes back to the list', async () => {
    await page.click('[data-testid="channel-settings-open"]');
    await page.click('[data-testid="channel-delete-open"]');
    const present = page.locator('[data-testid="channel-present"]');
    await present.waitFor({ timeout: T });
    await page.fill('#channel-warning', `Ce salon ferme ${stamp}`);
    await page.click('[data-testid="channel-warn"]');
    await toast(page, 'Avertissement posté').waitFor({ timeout: T });
    await page.getByRole('button', { name: 'Avertissement envoyé — renvoyer' }).waitFor({ timeout: T });
    await shot('63-channels-delete');
    await tab.bringToFront();
    await post(tab, `Ce salon ferme ${stamp}`).waitFor({ timeout: T });
    await shotOf(tab, '63-channels-warning-seen');
    await page.bringToFront();
    await page.click('[data-testid="channel-delete-confirm"]');
    await toast(page, 'Channel #salon-tactique supprimé').waitFor({ timeout: T });
    await page.locator('[data-testid="channels-tab"]').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_text_channels WHERE id = ${textChannelId}`) === '0', 'the channel is still stored');
    // The second's presence heartbeat (every 15 s) finds the channel gone.
    await tab.bringToFront();
    await toast(tab, 'Channel supprimé').waitFor({ timeout: budget(25000) });
    await tab.locator('[data-testid="channels-tab"]').waitFor({ timeout: T });
    await shotOf(tab, '63-channels-gone');
  }, { needs: needsChannel('channel_delete', 'channel_occupancy', 'channel_presence_ping') });

  if (tab) await tab.close().catch(() => undefined);
  second?.child.kill('SIGTERM');
  await page.bringToFront().catch(() => undefined);
}
