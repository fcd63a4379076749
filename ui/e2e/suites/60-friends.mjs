// Friends, follows, presence and privacy with two accounts in two tabs: the
// second account finds the first among his city's players and sends a
// request; the first accepts it in the requests tab and sees him online; a
// Wizz shakes the other tab; follow and the live bell; block and unblock; a
// friends-only profile shows its gate to a stranger and the search palette
// lists no friends-only post; zoom and palette survive a reload.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { budget, challengeFields, clickPastToasts, closeToasts, sqlRunner, waitUntil } from '../support.mjs';

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../../../build/test-artifacts');

export default async function friends(h) {
  const { test: runTest, page, backend, hasCommand, assert, shot, T, account, signedIn, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const other = { email: `e2e-c-${stamp}@qu3nzo.test`, pseudo: `e2ec_${stamp}`.slice(0, 20), password: `Motdepasse${stamp.slice(-3)}9C` };
  const commands = ['friend_send_request', 'friend_accept', 'friends_list', 'relations_get', 'relations_my_graph', 'presence_query', 'nudge_send', 'nudge_poll', 'privacy_update', 'universal_search', 'city_players'];
  let ready = null;
  const needs = async () => {
    if (ready === null) ready = (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(commands.map(hasCommand))).every(Boolean);
    return ready;
  };
  let tab = null;
  // A failure also keeps a picture of the second tab.
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-tab-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  let ids = {};
  let otherToken = null;
  let second = null;
  const accept = (d) => d.accept().catch(() => undefined);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const challenge = () => challengeFields(backend);
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openFriends = async (p) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="amis"]');
    await p.waitForSelector('[data-testid="friends-scope"]', { timeout: T });
  };
  const friendsTab = async (p, label) => {
    await p.locator('[data-testid="friends-scope"] [role="tab"]').filter({ hasText: label }).first().click();
  };
  const openAFromGlobe = async (p) => {
    await leaveSettings(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="globe"]');
    await p.click('nav [data-tab="globe"]');
    await p.waitForSelector('[data-testid="globe-nebula"]', { timeout: T });
    await p.locator('[data-testid="globe-cities"] button[data-city="Lyon"]').first().click({ timeout: T });
    await p.waitForSelector('[data-testid="place-panel"][data-place="Lyon"]', { timeout: T });
    await p.click('[data-testid="place-panel"] [data-tab="players"]');
    const row = p.locator('[data-testid="place-player"]').filter({ hasText: 'Capitaine Lyon' });
    await row.waitFor({ timeout: T });
    await row.locator('button').first().click();
    const modal = p.getByRole('dialog', { name: 'Profil utilisateur' });
    await modal.locator(`[data-testid="profile-panel"][data-user-id="${ids.a}"]`).waitFor({ timeout: T });
    return modal;
  };

  await test('a second account in another tab finds the first on the globe and sends a friend request', async () => {
    const reg = await backend('auth_register', { email: other.email, pseudo: other.pseudo, password: other.password, ...(await challenge()) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    const token = reg.value?.token ?? reg.value?.session?.token;
    assert((await backend('profile_save', { token, data: { country: 'France', city: 'Lyon', country_code: 'FR' } })).ok, 'profile_save refused');
    // The first account is "Capitaine Lyon", of Lyon, whatever ran before.
    const first = await backend('auth_login', { email: account.email, password: account.password, honeypot: '', ...(await challenge()), tzOffsetMinutes: 0 });
    assert(first.ok, `auth_login of the first account: ${first.error}`);
    const firstToken = first.value?.token ?? first.value?.session?.token;
    const named = await backend('profile_save', { token: firstToken, data: { nickname: 'Capitaine Lyon', country: 'France', city: 'Lyon', country_code: 'FR' } });
    assert(named.ok, `profile_save of the first account: ${named.error}`);
    ids = { a: sql(`SELECT id FROM users WHERE email = '${account.email}'`), c: sql(`SELECT id FROM users WHERE email = '${other.email}'`) };
    page.on('dialog', accept);
    // The other account runs its own client, as a second user would: one
    // client holds one signed-in user (signing out ends all its sessions).
    second = await h.startClient();
    tab = await page.context().newPage();
    tab.on('dialog', accept);
    tab.on('pageerror', (e) => h.pageErrors.push(`[tab 2] ${e}`));
    otherToken = token;
    await tab.goto(second.url);
    // A new client is a new origin: its first run shows the tutorial.
    await tab.waitForSelector('[data-testid="onboarding"]', { timeout: T });
    await tab.getByRole('button', { name: 'Passer', exact: true }).click();
    await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    // It opens on the session the credential store holds (the first
    // account's); it signs out there and in as the other.
    await tab.waitForSelector('[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="main-layout"]').count()) > 0) {
      await tab.click('[data-testid="user-menu"]');
      await tab.click('[data-testid="logout"]');
    }
    await tab.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await tab.fill('#login-email', other.email);
    await tab.fill('#login-password', other.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    const modal = await openAFromGlobe(tab);
    await modal.getByRole('button', { name: 'Ajouter en ami' }).click();
    await modal.getByRole('button', { name: 'Annuler demande' }).waitFor({ timeout: T });
    await shotOf(tab, '60-request-sent');
    await tab.keyboard.press('Escape');
    await modal.waitFor({ state: 'detached', timeout: T });
  }, { needs });

  await test('the first accepts in the requests tab and sees the friend online', async () => {
    await page.bringToFront();
    await openFriends(page);
    // The request's announcement comes with the page's next poll round and
    // stays until closed, over the header's buttons: it is awaited and closed
    // first (a poll that saw the request on its first round announces
    // nothing, hence the bounded wait), and any later toast on each click.
    await page.locator('.qzn-toast', { hasText: other.pseudo }).first().waitFor({ timeout: budget(15000) }).catch(() => undefined);
    await closeToasts(page);
    await clickPastToasts(page, '[data-testid="friends-refresh"]');
    await friendsTab(page, 'Demandes');
    const request = page.locator(`[data-testid="friends-requests"] [data-testid="person-line"][data-user-id="${ids.c}"]`);
    await request.waitFor({ timeout: T });
    await shot('61-requests-tab');
    await request.locator('[data-testid="request-accept"]').click();
    await request.waitFor({ state: 'detached', timeout: T });
    await friendsTab(page, 'Amis');
    const row = page.locator(`[data-testid="friend-row"][data-user-id="${ids.c}"]`);
    await row.waitFor({ timeout: T });
    // The presence poll runs every 15 s; the other tab's heartbeat made him online.
    await page.locator(`[data-testid="friend-row"][data-user-id="${ids.c}"][data-presence="online"]`).waitFor({ timeout: budget(40000) });
    assert((await page.locator('[data-testid="friends-online"]').innerText()).startsWith('1 / 1'), 'online count is not 1 / 1');
    await shot('62-friend-online');
    const [lo, hi] = [ids.a, ids.c].map(Number).sort((x, y) => x - y);
    assert(sql(`SELECT status FROM friendships WHERE user_a = ${lo} AND user_b = ${hi}`) === 'accepted', 'the friendship is not stored');
  }, { needs });

  await test('a Wizz from the first tab shakes the other', async () => {
    await page.locator(`[data-testid="friend-row"][data-user-id="${ids.c}"]`).click();
    const pane = page.locator(`[data-testid="conversation-pane"][data-user-id="${ids.c}"]`);
    await pane.waitFor({ timeout: T });
    await pane.locator('[data-testid="wizz-button"]').click();
    await page.getByText(/Wizz envoyé à/).waitFor({ timeout: T });
    await pane.locator('[data-testid="wizz-button"]').getByText(/Cooldown \d s/).waitFor({ timeout: T });
    await tab.bringToFront();
    await tab.getByText('⚡ Wizz de').first().waitFor({ timeout: budget(20000) });
    await shotOf(tab, '63-wizz-received');
  }, { needs });

  await test('the friend menu closes on Escape; the other follows him and switches the live bell off', async () => {
    await page.bringToFront();
    await page.locator(`[data-testid="friend-row"][data-user-id="${ids.c}"]`).click({ button: 'right' });
    await page.waitForSelector('[data-testid="friend-menu"]', { timeout: T });
    await shot('64-friend-menu');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid="friend-menu"]', { state: 'detached', timeout: T });
    await tab.bringToFront();
    const modal = await openAFromGlobe(tab);
    await modal.getByRole('button', { name: 'Amis ✓' }).waitFor({ timeout: T });
    await modal.getByRole('button', { name: 'Suivre' }).click();
    await modal.getByRole('button', { name: 'Suivi' }).waitFor({ timeout: T });
    await tab.keyboard.press('Escape');
    await openFriends(tab);
    await clickPastToasts(tab, '[data-testid="friends-refresh"]');
    await friendsTab(tab, 'Je follow');
    const bell = tab.locator(`[data-testid="follow-following"] [data-user-id="${ids.a}"] [data-testid="follow-bell"]`);
    await bell.waitFor({ timeout: T });
    assert((await bell.getAttribute('aria-pressed')) === 'true', 'a new follow has the bell off');
    await bell.click();
    await tab.locator(`[data-testid="follow-following"] [data-user-id="${ids.a}"] [data-testid="follow-bell"][aria-pressed="false"]`).waitFor({ timeout: T });
    await shotOf(tab, '65-follow-bell');
    // The switch is stored: a reload of the lists keeps it off.
    await clickPastToasts(tab, '[data-testid="friends-refresh"]');
    await friendsTab(tab, 'Je follow');
    await tab.locator(`[data-testid="follow-following"] [data-user-id="${ids.a}"] [data-testid="follow-bell"][aria-pressed="false"]`).waitFor({ timeout: T });
  }, { needs });

  await test('block from the friend menu, then unblock from the blocked tab', async () => {
    await page.bringToFront();
    await friendsTab(page, 'Amis');
    await page.locator(`[data-testid="friend-row"][data-user-id="${ids.c}"]`).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Bloquer' }).click();
    await page.getByText('Utilisateur bloqué').first().waitFor({ timeout: T });
    await friendsTab(page, 'Bloqués');
    const blocked = page.locator(`[data-testid="friends-blocked"] [data-user-id="${ids.c}"]`);
    await blocked.waitFor({ timeout: T });
    await shot('66-blocked');
    const refused = await backend('nudge_send', { token: otherToken, recipientId: Number(ids.a) });
    assert(refused.ok === false && refused.error === 'Relation bloquée', `a blocked pair could nudge: ${JSON.stringify(refused)}`);
    await blocked.locator('[data-testid="blocked-unblock"]').click();
    await blocked.waitFor({ state: 'detached', timeout: T });
    await page.getByText('Aucun utilisateur bloqué').waitFor({ timeout: T });
  }, { needs });

  await test('a friends-only profile shows its gate to a stranger, and the palette lists no friends-only post', async () => {
    await page.keyboard.press('Control+Comma');
    await page.click('[data-section="privacy"]');
    await page.selectOption('[data-testid="privacy-profile-visibility"]', 'friends');
    await page.waitForFunction(() => true);
    await shot('67-privacy-settings');
    // The choice is saved on the server (the screen shows what it answers).
    let stored = '';
    await waitUntil(h, 'the visibility stored', () => (stored = sql(`SELECT profile_visibility FROM user_privacy WHERE user_id = ${ids.a}`)) === 'friends', T).catch(() => undefined);
    assert(stored === 'friends', `stored visibility is ${stored}`);
    await leaveSettings(page);
    // Written as the client writes posts, so that the search's index holds
    // them as it holds every post its writers publish.
    const first = await backend('auth_login', { email: account.email, password: account.password, honeypot: '', ...(await challenge()), tzOffsetMinutes: 0 });
    assert(first.ok, `auth_login of the first account: ${first.error}`);
    const firstToken = first.value?.token ?? first.value?.session?.token;
    for (const [token, content, visibility] of [[firstToken, `zephyrine entre amis ${stamp}`, 'friends'], [otherToken, `zephyrine publique ${stamp}`, 'public']]) {
      const written = await backend('posts_create', { token, content, scope: 'world', visibility });
      assert(written.ok, `posts_create refused: ${written.error}`);
    }
    await tab.bringToFront();
    const modal = await openAFromGlobe(tab);
    await modal.getByText('Profil réservé aux amis').waitFor({ timeout: T });
    assert((await modal.locator('[role="tablist"][aria-label="Sections du profil"]').count()) === 0, 'the sections show behind the gate');
    await modal.locator('[data-testid="profile-counters"]').waitFor({ timeout: T });
    await shotOf(tab, '68-friends-only-gate');
    await tab.keyboard.press('Escape');
    await tab.keyboard.press('Control+k');
    await tab.fill('[data-testid="palette-input"]', `zephyrine`);
    await tab.getByRole('heading', { name: 'Posts (1)' }).waitFor({ timeout: T });
    await tab.getByRole('button', { name: new RegExp(`zephyrine publique ${stamp}`) }).waitFor({ timeout: T });
    assert((await tab.getByText(`zephyrine entre amis ${stamp}`).count()) === 0, 'the palette lists a friends-only post');
    await shotOf(tab, '69-palette');
    await tab.keyboard.press('Escape');
    // Later suites read this account's posts as a stranger: it goes public again.
    sql(`UPDATE user_privacy SET profile_visibility = 'public' WHERE user_id = ${ids.a}`);
  }, { needs });

  await test('zoom and palette survive a reload', async () => {
    await tab.keyboard.press('Control+Comma');
    await tab.click('[data-section="appearance"]');
    await tab.click('[data-zoom="1.25"]');
    await tab.click('[data-palette="neon"]');
    await tab.reload();
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    assert((await tab.getAttribute('html', 'data-theme')) === 'neon', 'the palette did not survive');
    await tab.keyboard.press('Control+Comma');
    await tab.click('[data-section="appearance"]');
    await tab.locator('[data-zoom="1.25"][aria-checked="true"]').waitFor({ timeout: T });
    await shotOf(tab, '70-zoom-after-reload');
    await tab.click('[data-zoom="1"]');
    await tab.click('[data-palette="cyber"]');
    await tab.close();
    tab = null;
    second?.child.kill('SIGTERM');
    second = null;
    page.off('dialog', accept);
    await page.bringToFront();
  }, { needs });

  if (tab) await tab.close().catch(() => undefined);
  second?.child.kill('SIGTERM');
  page.off('dialog', accept);
}
