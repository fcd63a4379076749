// Profiles and the globe in the real shell: a contributor edits his
// nickname, bio, place and name style; a second account of the same city
// finds him among the city's players and opens his profile; the first then
// sees that viewer; a followed city shows the weather of its panel.
import { sqlRunner, challengeFields, pageSession, waitUntil } from '../support.mjs';

export default async function profiles(h) {
  const { test, page, backend, hasCommand, assert, shot, T, account, signedIn, openUserMenu, dbUrl } = h;
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await hasCommand('profile_save')) && (await hasCommand('globe_stats'));
  const sql = sqlRunner(dbUrl);
  const nickname = 'Capitaine Lyon';
  // The account's profile viewers so far: other suites of the shard sign the
  // same account in, and one of them may have viewed it already.
  const viewerCount = () => {
    try {
      return Number(sql(`SELECT COUNT(*) FROM profile_views v JOIN users u ON u.id = v.profile_user_id WHERE u.email = '${account.email}'`));
    } catch {
      return 0; // no view recorded yet on this database: the table comes with the first
    }
  };
  let viewersBefore = 0;
  const second = { email: `e2e-b-${Date.now().toString(36)}@qu3nzo.test`, pseudo: `e2eb_${Date.now().toString(36)}`.slice(0, 20), password: `Motdepasse${Date.now().toString(36).slice(-3)}9B` };
  const challenge = () => challengeFields(backend);
  const { signIn, signOut } = pageSession(h);
  const openGlobeCity = async (city) => {
    await page.click('[data-testid="scope-trigger"]');
    await page.click('[role="option"][data-scope="globe"]');
    await page.click('nav [data-tab="globe"]');
    await page.waitForSelector('[data-testid="globe-nebula"]', { timeout: T });
    await page.locator(`[data-testid="globe-cities"] button[data-city="${city}"]`).first().click({ timeout: T });
    await page.waitForSelector(`[data-testid="place-panel"][data-place="${city}"]`, { timeout: T });
  };

  await test('a contributor edits nickname, bio, place and name style in the settings', async () => {
    sql(`UPDATE users SET tier = 'contributor' WHERE email = '${account.email}'`);
    await page.reload();
    await signedIn();
    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('[data-testid="settings-profile"]', { timeout: T });
    await page.fill('[data-testid="settings-nickname"]', 'a');
    await page.click('[data-testid="settings-nickname-save"]');
    await page.getByText('Surnom trop court').waitFor({ timeout: T });
    await page.fill('[data-testid="settings-nickname"]', nickname);
    await page.click('[data-testid="settings-nickname-save"]');
    await page.getByText('Surnom mis à jour').waitFor({ timeout: T });
    await page.fill('[data-testid="settings-bio"]', 'Joueur **Lyonnais**');
    await page.click('[data-testid="settings-bio-save"]');
    await page.getByText('Bio enregistrée').waitFor({ timeout: T });
    await page.fill('[data-testid="settings-country"]', 'France');
    await page.fill('[data-testid="settings-city"]', 'Lyon');
    await page.click('[data-testid="settings-place-save"]');
    await page.getByText('Localisation enregistrée').waitFor({ timeout: T });
    const editor = page.locator('[data-testid="style-editor"]');
    await editor.waitFor({ timeout: T });
    await editor.locator('[data-letter="0"]').click();
    await editor.locator('[data-letter="1"]').click();
    await editor.locator('[data-colour="#ff3b3b"]').click();
    await shot('50-settings-profile');
    await page.click('[data-testid="style-save"]');
    await page.getByText('Style du pseudo enregistré').waitFor({ timeout: T });
    assert(sql(`SELECT last_city FROM users WHERE email = '${account.email}'`) === 'Lyon', 'the place was not synced to the account');
  }, { needs: ready });

  await test('after a reload the own profile shows them', async () => {
    await page.reload();
    await signedIn();
    await openUserMenu();
    await page.getByRole('menuitem', { name: 'Profil' }).click();
    const panel = page.locator('[data-testid="profile-panel"][data-self="true"]');
    await panel.waitFor({ timeout: T });
    await panel.locator('[data-testid="profile-name"]').getByText(nickname.slice(2)).waitFor({ timeout: T });
    const first = panel.locator('[data-testid="profile-name"] .qzn-username span').first();
    assert((await first.innerText()) === nickname.slice(0, 2), `first run is "${await first.innerText()}"`);
    assert((await first.evaluate((el) => getComputedStyle(el).color)) === 'rgb(255, 59, 59)', 'the first run is not coloured');
    assert((await panel.locator('[data-testid="profile-place"]').innerText()).includes('Lyon, France'), 'place missing');
    await panel.locator('[data-testid="profile-bio"] strong').getByText('Lyonnais').waitFor({ timeout: T });
    await shot('51-own-profile');
  }, { needs: ready });

  await test('a second account of the same city finds him on the globe and opens his profile', async () => {
    const reg = await backend('auth_register', { email: second.email, pseudo: second.pseudo, password: second.password, ...(await challenge()) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    const token = reg.value?.token ?? reg.value?.session?.token;
    const saved = await backend('profile_save', { token, data: { country: 'France', city: 'Lyon', country_code: 'FR' } });
    assert(saved.ok, `profile_save refused: ${saved.error}`);
    await signOut();
    viewersBefore = viewerCount();
    await signIn(second);
    await openGlobeCity('Lyon');
    await page.click('[data-testid="place-panel"] [data-tab="players"]');
    const row = page.locator('[data-testid="place-player"]').filter({ hasText: nickname.slice(2) });
    await row.waitFor({ timeout: T });
    await shot('52-globe-players');
    await row.locator('button').first().click();
    const modal = page.getByRole('dialog', { name: 'Profil utilisateur' });
    await modal.locator('[data-testid="profile-panel"][data-self="false"]').waitFor({ timeout: T });
    await modal.getByText('Lyon, France').waitFor({ timeout: T });
    await shot('53-profile-modal');
    await page.keyboard.press('Escape');
    await modal.waitFor({ state: 'detached', timeout: T });
  }, { needs: ready });

  await test('the first account sees that viewer under "Vues du profil"', async () => {
    await signOut();
    await signIn(account);
    await openUserMenu();
    await page.getByRole('menuitem', { name: 'Profil' }).click();
    const views = page.locator('[data-testid="profile-views"]');
    await views.waitFor({ timeout: T });
    // The count is read after the panel shows.
    const count = views.locator('[data-testid="profile-views-count"]');
    const expected = String(viewersBefore + 1);
    await waitUntil(h, `view count is not ${expected}`, async () => (await count.innerText().catch(() => '')) === expected, T);
    await views.getByRole('button', { name: 'Voir' }).click();
    await views.locator('[data-testid="profile-viewer"]').filter({ hasText: second.pseudo }).waitFor({ timeout: T });
    await shot('54-profile-viewers');
  }, { needs: ready });

  await test('a followed city shows the weather in its panel', async () => {
    await openGlobeCity('Lyon');
    const panel = page.locator('[data-testid="place-panel"]');
    await panel.locator('[data-testid="place-follow"]').click();
    await panel.locator('[data-testid="place-follow"][aria-pressed="true"]').waitFor({ timeout: T });
    await panel.locator('[data-testid="place-temp"]').getByText('22°C').waitFor({ timeout: T });
    await shot('55-followed-city-weather');
    // Followed places survive a reload.
    await page.reload();
    await signedIn();
    await openGlobeCity('Lyon');
    await panel.locator('[data-testid="place-follow"][aria-pressed="true"]').waitFor({ timeout: T });
  }, { needs: ready });

  await test('without a payment server in the build, the subscription section asks nothing of one', async () => {
    let asked = 0;
    await page.route('**/subscription', (route) => { asked += 1; return route.abort(); });
    await page.keyboard.press('Control+Comma');
    await page.click('[data-section="subscription"]');
    await page.locator('[data-testid="settings-subscription"]').waitFor({ timeout: T });
    await page.waitForTimeout(500);
    await shot('56-subscription');
    await page.keyboard.press('Escape');
    await page.unroute('**/subscription');
    assert(asked === 0, `the page asked a payment server ${asked} time(s)`);
  }, { needs: ready });
}
