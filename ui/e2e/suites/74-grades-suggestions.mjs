// A group's player grades and the groups suggested from a user's games. The
// signed-in account creates a group, picks "Ratio (K/D)" in its Stats admin
// tab, edits two thresholds, saves and finds them after a reload. Then an
// official account's public group covers a game recorded for the signed-in
// account: Settings › Jeux suggests it, "Rejoindre" joins it and it leaves
// the list.
import { closeToasts, pageSession, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

export default async function gradesSuggestions(h) {
  const { page, hasCommand, assert, shot, T, account, newAccount, signedIn, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Grades ${stamp}`;
  const shotTest = testWithShots(h, 'grades-suggestions', () => ({ page }));
  // Each test leaves the page bare: no dialog, no toast over a later click.
  const test = (name, fn, options) =>
    shotTest(name, async () => {
      try {
        await fn();
      } finally {
        await page.keyboard.press('Escape').catch(() => undefined);
        await closeToasts(page);
      }
    }, options);
  const signedInNow = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;
  const needs = (...commands) => async () => (await signedInNow()) && (await Promise.all(commands.map((c) => hasCommand(c)))).every(Boolean);
  const leaveSettings = async () => {
    for (let i = 0; i < 2; i++) {
      const back = page.locator('.qzn-backbar button');
      if ((await back.count()) > 0) await back.first().click();
    }
  };
  const openGroups = async () => {
    await leaveSettings();
    await page.click('nav [data-tab="groupes"]');
    await page.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  };
  let groupId = '';
  const openStats = async () => {
    await openGroups();
    await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await page.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    await page.getByRole('tab', { name: 'Admin', exact: true }).click();
    await page.locator('[data-testid="group-admin"]').waitFor({ timeout: T });
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Stats', exact: true }).click();
    const grades = page.locator('[data-testid="admin-grades"]');
    await grades.waitFor({ timeout: T });
    return grades;
  };
  const valueOf = (grades, label) => grades.getByLabel(label, { exact: true }).inputValue();

  // Clients of earlier suites signed in on this machine after the page did, and
  // a reload restores the last sign-in of the machine: sign the page's account
  // in again so the reloads below come back as that account.
  if (await signedInNow()) {
    const { signIn, signOut } = pageSession(h);
    await signOut();
    await signIn(account);
  }

  await test('a group admin picks "Ratio (K/D)", edits thresholds, saves and finds them after a reload', async () => {
    await openGroups();
    await closeToasts(page);
    await page.click('[data-testid="groups-create-open"]');
    await page.fill('#group-create-name', groupName);
    await page.fill('#group-create-city', 'Nantes');
    await page.click('[data-testid="group-create-submit"]');
    await page.locator('[data-testid="gp-name"]').filter({ hasText: groupName }).waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    assert(groupId, 'the group was not created');
    await closeToasts(page);

    let grades = await openStats();
    // A group without a scale shows the point defaults.
    await page.waitForFunction(() => document.querySelector('[data-testid="admin-grades"] [data-grade="1"] input')?.value === '25', null, { timeout: T });
    await grades.getByRole('radio', { name: 'Ratio (K/D)' }).click();
    assert((await valueOf(grades, 'Cuivre I')) === '0.3', 'choosing Ratio did not reset to its defaults');
    // Ratio values snap to multiples of 0.05 when the field is left.
    await grades.getByLabel('Cuivre I', { exact: true }).fill('0.52');
    await grades.getByLabel('Cuivre I', { exact: true }).blur();
    assert((await valueOf(grades, 'Cuivre I')) === '0.5', `Cuivre I shows ${await valueOf(grades, 'Cuivre I')}`);
    await grades.getByLabel('Titanium', { exact: true }).fill('7.25');
    await grades.getByLabel('Titanium', { exact: true }).blur();
    await shot('74-grades-edited');
    await grades.getByRole('button', { name: 'Enregistrer les grades' }).click();
    await page.locator('.qzn-toast').filter({ hasText: 'Grades enregistrés' }).first().waitFor({ timeout: T });
    assert(sql(`SELECT basis FROM group_game_grades WHERE group_id = '${groupId}'`) === 'ratio', 'the basis was not stored');
    await closeToasts(page);

    await page.reload();
    await signedIn();
    grades = await openStats();
    await page.waitForFunction(() => document.querySelector('[data-testid="admin-grades"] [data-grade="1"] input')?.value === '0.5', null, { timeout: T });
    assert((await grades.getByRole('radio', { name: 'Ratio (K/D)' }).getAttribute('aria-checked')) === 'true', 'Ratio is not the chosen basis after a reload');
    assert((await valueOf(grades, 'Titanium')) === '7.25', `Titanium shows ${await valueOf(grades, 'Titanium')}`);
    assert((await valueOf(grades, 'Cuivre II')) === '0.5', 'a step below the one before it was not raised');
    await shot('74-grades-after-reload');
  }, { needs: needs('group_create', 'group_party_flags_get', 'game_grades_get', 'game_grades_set') });

  await test('a user with a recorded game sees an official group suggested in Jeux, joins it and it leaves the list', async () => {
    const official = newAccount('ggo');
    const { id: officialId } = await registerByCommand(h, sql, official);
    const me = sql(`SELECT id FROM users WHERE email = '${account.email}'`);
    sql(`UPDATE users SET tier = 'official' WHERE id = ${officialId}`);
    const suggested = `GG${stamp.toUpperCase()}`.slice(0, 12);
    const suggestedName = `Rocket League FR ${stamp}`;
    sql(`INSERT INTO \`groups\` (id, name, description, created_by, privacy) VALUES ('${suggested}', '${suggestedName}', 'Le groupe officiel', ${officialId}, 'public')`);
    sql(`INSERT INTO group_members (group_id, user_id, role) VALUES ('${suggested}', ${officialId}, 'owner')`);
    sql(`INSERT INTO group_games (group_id, game, display_name) VALUES ('${suggested}', 'rocket-league-${stamp}', 'Rocket League')`);
    sql(`INSERT INTO user_games (user_id, game_id, display_name, source) VALUES (${me}, 'ROCKET-LEAGUE-${stamp}', 'Rocket League', 'epic')`);

    await leaveSettings();
    await page.keyboard.press('Control+Comma');
    await page.click('[data-section="games"]');
    await page.waitForSelector('[data-testid="settings-section-games"]', { timeout: T });
    const entry = page.locator(`[data-testid="suggested-groups"] [data-group="${suggested}"]`);
    await entry.first().waitFor({ timeout: T });
    await entry.first().getByText(suggestedName).waitFor({ timeout: T });
    await entry.first().scrollIntoViewIfNeeded();
    await shot('74-suggested-groups');
    await entry.first().getByRole('button', { name: 'Rejoindre' }).click();
    await page.locator('.qzn-toast').filter({ hasText: 'Groupe rejoint' }).first().waitFor({ timeout: T });
    await entry.first().waitFor({ state: 'detached', timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${suggested}' AND user_id = ${me}`) === '1', 'no membership row after joining');
    await shot('74-suggested-joined');
    await leaveSettings();
  }, { needs: needs('groups_match_installed_games', 'group_join_by_id', 'auth_register') });
}
