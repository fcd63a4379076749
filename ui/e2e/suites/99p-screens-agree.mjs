// Screens that agree with themselves, for two new friends on clients of
// their own: a friend's presence reads the same in the friends list and in
// the open conversation, offline then online; the profile's posts figure
// counts what its list shows (a channel post is neither); the group home
// lists the forum topic and the coming event its tabs hold, and shows at once
// what its owner just made in the tabs and a member who joined meanwhile;
// with 5 gems the wallet starts within the balance and says nothing is
// missing; an AI question the wallet cannot pay stays in its field, and the
// refusal names the free local model rather than a wallet that sells nothing.
import { closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

export default async function screensAgree(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts, dbUrl, page } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('saa');
  const b = newAccount('sab');
  const groupName = `Accord ${stamp}`;
  const topicTitle = `Tactiques du mardi ${stamp.slice(-4)}`;
  const eventTitle = `Soirée LAN ${stamp.slice(-4)}`;
  const COMMANDS = ['friend_send_request', 'friend_accept', 'friends_list', 'presence_query', 'group_create', 'channel_create', 'forum_list_topics', 'forum_create_topic',
    'group_event_create', 'group_event_list', 'posts_create', 'posts_by_author', 'profile_stats', 'gems_get'];
  const tokens = {};
  const ids = {};
  let tabA = null;
  let tabB = null;
  let groupId = '';
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyTab = async () => !!tabA && (await ready());
  const test = testWithShots(h, 'screens-agree', () => ({ a: tabA, b: tabB }));
  const shot = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const call = async (who, cmd, args) => {
    const r = await backend(cmd, { token: tokens[who], ...args });
    assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openOwnProfile = async (p) => {
    await closeToasts(p);
    await leaveSettings(p);
    await p.click('nav [data-tab="globe"]');
    await p.click('[data-testid="user-menu"]');
    await p.getByRole('menuitem', { name: 'Profil' }).click();
    const panel = p.locator(`[data-testid="profile-panel"][data-user-id="${ids.a}"]`);
    await panel.waitFor({ timeout: T });
    return panel;
  };

  await test('two new friends, a group with a forum topic, an event to come and a channel post', async () => {
    for (const [key, who] of [['a', a], ['b', b]]) {
      const r = await registerByCommand(h, sql, who);
      tokens[key] = r.token;
      ids[key] = r.id;
    }
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE id IN (${ids.a}, ${ids.b})`);
    await call('b', 'friend_send_request', { targetUserId: ids.a });
    await call('a', 'friend_accept', { peerUserId: ids.b });
    await call('a', 'group_create', { name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await call('a', 'forum_list_topics', { groupId, category: null });
    await call('a', 'forum_create_topic', { groupId, category: 'general', title: topicTitle, body: '<p>On se cale sur la stratégie du mardi.</p>' });
    const inAWeek = new Date(Date.now() + 7 * 86400000).toISOString().slice(0, 19) + 'Z';
    await call('a', 'group_event_create', { groupId, title: eventTitle, startAt: inAWeek, description: null, externalLocation: null, category: 'meetup' });
    await call('a', 'channel_create', { groupId, name: 'annonces', channelType: 'text', topic: null, emoji: null, color: null });
    const channelId = sql(`SELECT id FROM group_text_channels WHERE group_id = '${groupId}' AND name = 'annonces'`);
    await call('a', 'posts_create', { content: 'Réunion ce soir dans le salon.', scope: 'channel', channelId: Number(channelId) });
    // The profile figure the back end reads counts the channel post.
    assert(JSON.stringify(await call('a', 'profile_stats', { targetUserId: Number(ids.a) })).includes('"posts":1'), 'the channel post is not counted by profile_stats');
    tabA = await openClientAs(h, a, 'client-saa');
  }, { needs: ready });

  await test("a friend's presence reads the same in the friends list and in the open conversation, offline then online", async () => {
    await closeToasts(tabA);
    await tabA.click('nav [data-tab="amis"]');
    const row = tabA.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`);
    await row.waitFor({ timeout: T });
    // B has never signed in: offline in both panes.
    assert((await row.getAttribute('data-presence')) === 'offline', `the list reads ${await row.getAttribute('data-presence')}`);
    assert((await row.locator('[data-testid="friend-presence"]').innerText()).trim() === 'Hors ligne', 'the list does not say "Hors ligne"');
    await row.click();
    const head = tabA.locator(`[data-testid="conversation-pane"][data-user-id="${ids.b}"] [data-testid="dm-presence"]`);
    await head.waitFor({ timeout: T });
    assert((await head.getAttribute('data-presence')) === 'offline', `the conversation reads ${await head.getAttribute('data-presence')}`);
    assert((await head.innerText()).trim() === 'Hors ligne · Conversation privée', `the conversation says "${await head.innerText()}"`);
    await shot(tabA, '99p-presence-offline');
    // B signs in: the presence poll (every 15 s) brings it to both panes at once.
    tabB = await openClientAs(h, b, 'client-sab');
    await tabA.bringToFront();
    await tabA.locator(`[data-testid="conversation-pane"][data-user-id="${ids.b}"] [data-testid="dm-presence"][data-presence="online"]`).waitFor({ timeout: 40000 + T });
    assert((await head.innerText()).trim() === 'En ligne · Conversation privée', `the conversation says "${await head.innerText()}"`);
    const back = tabA.locator('[data-testid="conversation-pane"] .qzn-dm-head button').first();
    await back.click();
    await tabA.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"][data-presence="online"]`).waitFor({ timeout: T });
    await shot(tabA, '99p-presence-online');
  }, { needs: readyTab });

  await test('the profile counts the posts its list shows', async () => {
    let panel = await openOwnProfile(tabA);
    const posts = panel.locator('[data-counter="posts"]');
    const section = panel.locator('.qzn-profile-section[data-section="posts"]');
    // Only a channel post so far: neither counted nor listed.
    await section.getByText('Aucun post', { exact: true }).waitFor({ timeout: T });
    await posts.filter({ hasText: /^0$/ }).waitFor({ timeout: T });
    await shot(tabA, '99p-profile-no-post');
    await call('a', 'posts_create', { content: `Premier post ${stamp}`, scope: 'world' });
    await tabA.click('nav [data-tab="amis"]');
    panel = await openOwnProfile(tabA);
    await panel.locator('[data-testid="post-list"]').getByText(`Premier post ${stamp}`).waitFor({ timeout: T });
    await panel.locator('[data-counter="posts"]').filter({ hasText: /^1$/ }).waitFor({ timeout: T });
    const listed = await panel.locator('[data-testid="post-list"] [data-testid="post-card"]').count();
    assert(listed === 1, `the list shows ${listed} posts for a figure of 1`);
    await shot(tabA, '99p-profile-one-post');
  }, { needs: readyTab });

  await test('the group home lists its forum topic and its coming event', async () => {
    await closeToasts(tabA);
    await tabA.click('nav [data-tab="groupes"]');
    await tabA.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click({ timeout: T });
    await tabA.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    const home = tabA.locator('[data-testid="gp-home"]');
    await home.locator('[data-testid="gp-home-forum"]').getByText(topicTitle).waitFor({ timeout: T });
    await home.locator('[data-testid="gp-home-events"]').getByText(eventTitle).waitFor({ timeout: T });
    const text = await home.innerText();
    assert(!text.includes("Aucun sujet pour l'instant") && !text.includes('Aucun sujet pour l’instant') && !text.includes('Aucun événement à venir'), 'the home still says there is none');
    // A topic opens the forum, where it is.
    await home.locator('[data-testid="gp-home-forum"]').getByText(topicTitle).click();
    await tabA.locator('[data-testid="group-page"]').getByText(topicTitle).first().waitFor({ timeout: T });
    await tabA.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Accueil', exact: true }).click();
    await home.waitFor({ timeout: T });
    await shot(tabA, '99p-group-home');
  }, { needs: readyTab });

  await test('the group home shows at once the topic, event and voice channel its owner just made in the tabs, and a member who joined while he was away', async () => {
    const sections = tabA.getByRole('tablist', { name: 'Sections du groupe' });
    const openTab = (name) => sections.getByRole('tab', { name, exact: true }).click();
    const home = tabA.locator('[data-testid="gp-home"]');
    const sidebar = tabA.locator('[data-testid="gp-sidebar"]');
    await home.locator('[data-testid="gp-stat-members"]').filter({ hasText: /^1$/ }).waitFor({ timeout: T });
    await home.locator('[data-testid="gp-stat-channels"]').filter({ hasText: /^1$/ }).waitFor({ timeout: T });
    await sidebar.getByRole('heading', { name: /\/1$/ }).waitFor({ timeout: T });
    const second = `Compo du jeudi ${stamp.slice(-4)}`;
    await openTab('Forum');
    await tabA.click('[data-testid="forum-new-topic-open"]');
    const topicDialog = tabA.getByRole('dialog', { name: 'Nouveau topic' });
    await topicDialog.getByLabel('Titre', { exact: true }).fill(second);
    await topicDialog.locator('[data-testid="forum-topic-editor"]').click();
    await tabA.keyboard.type('Qui joue support ?');
    await topicDialog.getByRole('button', { name: 'Publier' }).click();
    await topicDialog.waitFor({ state: 'detached', timeout: T });
    await openTab('Accueil');
    await home.locator('[data-testid="gp-home-forum"]').getByText(second).waitFor({ timeout: T });
    const evening = `Tournoi du vendredi ${stamp.slice(-4)}`;
    await openTab('Événements');
    await tabA.locator('[data-testid="group-events"]').getByRole('button', { name: 'Créer' }).click();
    const eventDialog = tabA.getByRole('dialog', { name: 'Nouvel événement' });
    await eventDialog.getByLabel('Titre', { exact: true }).fill(evening);
    const day = new Date(Date.now() + 3 * 86400000);
    await eventDialog.getByLabel('Début').fill(`${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}T21:00`);
    await eventDialog.getByRole('button', { name: 'Créer' }).click();
    await eventDialog.waitFor({ state: 'detached', timeout: T });
    await openTab('Accueil');
    await home.locator('[data-testid="gp-home-events"]').getByText(evening).waitFor({ timeout: T });
    await openTab('Channels');
    await tabA.click('[data-testid="channel-create-open"]');
    await tabA.fill('#channel-create-name', 'vocal-du-soir');
    await tabA.getByRole('radio', { name: 'Vocal' }).check();
    await tabA.click('[data-testid="channel-create-submit"]');
    await tabA.locator('[data-testid="channel-card"][data-channel-name="vocal-du-soir"]').waitFor({ timeout: T });
    await openTab('Accueil');
    await home.locator('[data-testid="gp-stat-channels"]').filter({ hasText: /^2$/ }).waitFor({ timeout: T });
    await shot(tabA, '99p-group-home-own-changes');
    // B joins while A looks at another screen; the home counts him when A comes back.
    await tabA.click('nav [data-tab="amis"]');
    await call('b', 'group_join_by_id', { groupId });
    await tabA.click('nav [data-tab="groupes"]');
    await home.locator('[data-testid="gp-stat-members"]').filter({ hasText: /^2$/ }).waitFor({ timeout: T });
    await sidebar.getByRole('heading', { name: /\/2$/ }).waitFor({ timeout: T });
    await sidebar.locator(`[data-testid="gp-sidebar-member"][data-user-id="${ids.b}"]`).waitFor({ timeout: T });
    await shot(tabA, '99p-group-home-member-joined');
  }, { needs: readyTab });

  await test('with 5 gems the wallet starts within the balance, and an AI question it cannot pay stays in its field', async () => {
    await closeToasts(tabA);
    // The day's grant came with the sign-in; the wallet reads the balance again when it opens.
    sql(`UPDATE users SET gems = 5 WHERE id = ${ids.a}`);
    await tabA.click('[data-testid="wallet-open"]');
    const wallet = tabA.locator('[data-testid="wallet-dialog"]');
    await wallet.locator('[data-testid="wallet-balance"]').filter({ hasText: /^\s*5\s*$/ }).waitFor({ timeout: T });
    const amount = Number(await wallet.locator('[data-testid="wallet-amount"]').inputValue());
    assert(amount >= 1 && amount <= 5, `the tip starts at ${amount} for a balance of 5`);
    assert(!(await wallet.innerText()).includes('Solde insuffisant'), 'the wallet says the balance is short before anything is typed');
    await shot(tabA, '99p-wallet-five-gems');
    await tabA.keyboard.press('Escape');

    await tabA.click('[data-testid="scope-trigger"]');
    await tabA.click('[role="option"][data-scope="ai"]');
    await tabA.locator('[data-testid="ai-hub"]').waitFor({ timeout: T });
    await tabA.click('[data-testid="ai-tab-chat"]');
    const chat = tabA.locator('[data-testid="ai-chat"]');
    await chat.waitFor({ timeout: T });
    const question = 'Quel build pour la nouvelle saison ?';
    await chat.locator('[data-testid="ai-chat-input"]').fill(question);
    await chat.locator('[data-testid="ai-chat-input"]').press('Enter');
    const refusal = chat.locator('[data-testid="ai-chat-error"]').filter({ hasText: 'Solde de gems insuffisant' });
    await refusal.waitFor({ timeout: T });
    assert((await chat.locator('[data-testid="ai-chat-input"]').inputValue()) === question, 'the question was wiped');
    // This build has no payment server: the refusal names what works here, not the wallet.
    const said = await refusal.innerText();
    assert(said.includes('Le modèle local Ollama est gratuit') && !said.includes('Recharge ton wallet'), `the refusal reads "${said}"`);
    await shot(tabA, '99p-ai-question-kept');
  }, { needs: readyTab });

  await test('the agreement suite closes its tabs', async () => {
    for (const t of [tabA, tabB]) await t?.close().catch(() => undefined);
    tabA = null;
    tabB = null;
    await page.bringToFront();
  });
}
