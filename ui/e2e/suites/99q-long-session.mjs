// A long session, as a user keeps the window open for an evening while a
// friend writes to him and plays in his party: ten rounds over the screens
// (globe, feed, the party's chat, groups with a group page, friends with the
// conversation, left open as the user goes on to the media hub, the
// mini-games hub, the settings), a direct message and a party line arriving
// each round, each round followed by a forced garbage collection through the
// DevTools protocol, leave the page's DOM nodes and event listeners where
// they were after the first round: a screen left releases its nodes,
// listeners, timers and subscriptions. So do ten walks over every bottom tab
// and every scope. The suite reaches the page through locators only: an
// element handle it kept would itself hold a screen's nodes once detached.
import { budget, closeToasts, openClientAs, publicPartyOf, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const ROUNDS = 10;

export default async function longSession(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts, dbUrl, page } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('lsa');
  const b = newAccount('lsb');
  const groupName = `Soirée ${stamp}`;
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_join', 'party_chat_send', 'friend_send_request', 'friend_accept', 'dm_send', 'posts_create'];
  let tokens = {};
  let ids = {};
  let partyId = '';
  let code = '';
  let generalId = '';
  let line = 0;
  let tab = null;
  let cdp = null;
  let groupId = '';
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const test = testWithShots(h, 'long-session', () => ({ a: tab }));
  /** The friend's direct message and party line of a round. */
  const friendWrites = async () => {
    line += 1;
    await call('b', 'dm_send', { recipientId: Number(ids.a), content: `Message ${line} de la soirée` });
    await call('b', 'party_chat_send', { channelId: Number(generalId), content: `Ligne ${line} de la partie`, replyToMessageId: null });
  };
  const call = async (who, cmd, args) => {
    const r = await backend(cmd, { token: tokens[who], ...args });
    assert(r.ok, `${cmd} by ${who}: ${r.error}`);
    return r.value;
  };

  /** Nodes and listeners of the page after a forced collection; `pressing`
   *  false leaves the toasts to go by themselves (closing one is a press). */
  const counts = async (pressing = true) => {
    // What only passes (a toast, a message's five-second toast) is not counted.
    if (pressing) await closeToasts(tab);
    await waitUntil(h, 'the message toasts gone', async () => (await tab.locator(pressing ? '.qzn-message-toast' : '.qzn-message-toast, .qzn-toast').count()) === 0, budget(8000));
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name)?.value ?? NaN;
    return { nodes: get('Nodes'), listeners: get('JSEventListeners'), heapMb: Math.round(get('JSHeapUsedSize') / 1048576) };
  };

  const scope = async (id, shown) => {
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click(`[role="option"][data-scope="${id}"]`);
    await tab.locator(shown).first().waitFor({ timeout: T });
  };
  /** One round over the screens a user visits in an evening. */
  const round = async () => {
    await closeToasts(tab);
    await scope('globe', '[data-testid="globe-nebula"]');
    await tab.click('nav [data-tab="riror"]');
    await tab.locator('[data-testid="feed"]').waitFor({ timeout: T });
    await scope('servers', '[data-testid="parties-pane"]:not([hidden])');
    const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
    if (await pane.locator('.qzn-party-back').count()) await pane.locator('.qzn-party-back').click();
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    await pane.locator('[data-testid="party-chat"]').getByText(`Ligne ${line} de la partie`).waitFor({ timeout: budget(6000) + T });
    // Back to the list: the party's chat is left (the pane itself stays, by design).
    await pane.locator('.qzn-party-back').click();
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await tab.click('nav [data-tab="groupes"]');
    await tab.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click({ timeout: T });
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"] [data-testid="gp-home"]`).waitFor({ timeout: T });
    await tab.click('nav [data-tab="amis"]');
    await tab.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`).click({ timeout: T });
    await tab.locator(`[data-testid="conversation-pane"][data-user-id="${ids.b}"]`).getByText(`Message ${line} de la soirée`).waitFor({ timeout: budget(6000) + T });
    // The conversation stays open as the user leaves for another screen.
    await scope('media', '[data-testid="streaming-hub"]');
    await scope('minigames', '[data-testid="minigames-hub"]');
    await tab.keyboard.press('Control+Comma');
    await tab.locator('[data-testid="settings"]').waitFor({ timeout: T });
    await tab.click('[data-section="privacy"]');
    await tab.locator('[data-testid="settings-section-privacy"]').waitFor({ timeout: T });
    await tab.getByRole('button', { name: 'Retour' }).first().click();
    await scope('globe', '[data-testid="globe-nebula"]');
  };

  await test('a user with a group, a party and a friend who writes to him', async () => {
    const made = await publicPartyOf(h, sql, { host: a, guest: b, groupName: `Partie ${stamp}`, title: `Soirée ${stamp.slice(-4)}` });
    tokens = { a: made.tokens.host, b: made.tokens.guest };
    ids = { a: made.ids.host, b: made.ids.guest };
    ({ partyId, code } = made);
    generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${partyId} AND is_default = 1`);
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE id IN (${ids.a}, ${ids.b})`);
    await call('b', 'friend_send_request', { targetUserId: ids.a });
    await call('a', 'friend_accept', { peerUserId: ids.b });
    await call('a', 'group_create', { name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await friendWrites();
    await call('a', 'posts_create', { content: `Ce soir LAN ${stamp}`, scope: 'world' });
    tab = await openClientAs(h, a, 'client-lsa');
    cdp = await tab.context().newCDPSession(tab);
    await cdp.send('Performance.enable');
  }, { needs: ready });

  await test(`ten rounds over the screens with a forced collection leave the nodes and listeners where they started`, async () => {
    // The first round loads every screen's code and caches; it is the baseline.
    await round();
    const start = await counts();
    const seen = [start];
    for (let i = 0; i < ROUNDS; i++) {
      await friendWrites();
      await round();
      seen.push(await counts());
    }
    const end = seen[seen.length - 1];
    console.log(`  [long session] ${seen.map((c) => `${c.nodes}/${c.listeners}/${c.heapMb}MB`).join(' → ')}`);
    await tab.screenshot({ path: `${artifacts}/99q-after-ten-rounds.png` });
    // What a round leaves behind grows with the rounds (a leak of one screen
    // was tens of listeners and hundreds of nodes a round); a list refreshed
    // meanwhile (a new message, a presence) moves a few.
    assert(end.listeners <= start.listeners + 15, `listeners ${start.listeners} → ${end.listeners} over ${ROUNDS} rounds`);
    assert(end.nodes <= start.nodes * 1.05 + 150, `DOM nodes ${start.nodes} → ${end.nodes} over ${ROUNDS} rounds`);
  }, { needs: async () => !!tab && (await ready()) });

  /** The settings opened by the keyboard from the friends screen with the
   *  conversation open, once `press` pressed something; answers the page's
   *  counts there, then goes back. */
  const settingsAfter = async (press) => {
    await closeToasts(tab);
    await tab.click('nav [data-tab="amis"]');
    await tab.locator(`[data-testid="conversation-pane"][data-user-id="${ids.b}"] [data-testid="dm-message"]`).last().waitFor({ timeout: T });
    await press();
    await tab.keyboard.press('Control+Comma');
    await tab.locator('[data-testid="settings"]').waitFor({ timeout: T });
    const c = await counts(false);
    await tab.getByRole('button', { name: 'Retour' }).first().click();
    await tab.locator('[data-testid="settings"]').waitFor({ state: 'detached', timeout: T });
    return c;
  };

  await test('a conversation left through the keyboard right after a press in one of its messages gives back its nodes', async () => {
    // A press on the window's title bar, which stays, is the measure; the
    // first one loads the settings.
    const onTitle = () => tab.locator('[data-testid="title-bar"]').click();
    await settingsAfter(onTitle);
    const kept = await settingsAfter(onTitle);
    const inMessage = await settingsAfter(() => tab.locator('[data-testid="conversation-pane"] [data-testid="dm-message"]').last().click());
    console.log(`  [long session] settings by the keyboard: ${kept.nodes}/${kept.listeners} after a press on the title bar, ${inMessage.nodes}/${inMessage.listeners} after one in the conversation`);
    // The friends screen and its conversation, held through the element
    // pressed last, were several hundred nodes.
    assert(inMessage.nodes <= kept.nodes + 60, `DOM nodes ${kept.nodes} → ${inMessage.nodes}: the conversation left stays in memory`);
    assert(inMessage.listeners <= kept.listeners + 5, `listeners ${kept.listeners} → ${inMessage.listeners}: the conversation left stays in memory`);
  }, { needs: async () => !!tab && (await ready()) });

  /** Every bottom tab, then every scope the selector offers, each to its screen. */
  const SCOPE_SCREENS = {
    globe: '[data-testid="globe-nebula"]', media: '[data-testid="streaming-hub"]', stats: '.qzn-gamestats', servers: '[data-testid="parties-pane"]:not([hidden])',
    discover: '[data-testid="discover-panel"]', ai: '[data-testid="ai-hub"]', minigames: '[data-testid="minigames-hub"]', calendar: '[data-testid="calendar-hub"]', apps: '[data-testid="apps-scope"]',
  };
  const walk = async () => {
    await closeToasts(tab);
    await tab.click('nav [data-tab="globe"]');
    await tab.locator(SCOPE_SCREENS.globe).waitFor({ timeout: T });
    await tab.click('nav [data-tab="riror"]');
    await tab.locator('[data-testid="feed"]').waitFor({ timeout: T });
    // "Créer" opens the composer over the screen; Escape closes it.
    await tab.click('nav [data-tab="create"]');
    await tab.locator('[role="dialog"]').first().waitFor({ timeout: T });
    await tab.keyboard.press('Escape');
    await tab.locator('[role="dialog"]').first().waitFor({ state: 'detached', timeout: T });
    await tab.click('nav [data-tab="groupes"]');
    await tab.locator('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]').waitFor({ timeout: T });
    await tab.click('nav [data-tab="amis"]');
    await tab.locator('[data-testid="friends-scope"]').waitFor({ timeout: T });
    await tab.click('[data-testid="scope-trigger"]');
    const offered = await tab.locator('[role="option"][data-scope]').evaluateAll((els) => els.map((e) => e.getAttribute('data-scope')));
    await tab.keyboard.press('Escape');
    for (const id of offered) {
      assert(SCOPE_SCREENS[id], `no screen known for the scope ${id}`);
      await scope(id, SCOPE_SCREENS[id]);
    }
    await scope('globe', SCOPE_SCREENS.globe);
  };

  await test('every bottom tab and every scope, walked ten times with a forced collection, give back the nodes and listeners they took', async () => {
    // The first walk loads every screen's code, and the panes that stay mounted.
    await walk();
    const start = await counts();
    const seen = [start];
    for (let i = 0; i < ROUNDS; i++) {
      await walk();
      seen.push(await counts());
    }
    const end = seen[seen.length - 1];
    console.log(`  [long session] walks: ${seen.map((c) => `${c.nodes}/${c.listeners}/${c.heapMb}MB`).join(' → ')}`);
    await tab.screenshot({ path: `${artifacts}/99q-after-ten-walks.png` });
    assert(end.listeners <= start.listeners + 15, `listeners ${start.listeners} → ${end.listeners} over ${ROUNDS} walks`);
    assert(end.nodes <= start.nodes * 1.05 + 150, `DOM nodes ${start.nodes} → ${end.nodes} over ${ROUNDS} walks`);
  }, { needs: async () => !!tab && (await ready()) });

  await test('the long session closes its tab', async () => {
    await cdp?.detach().catch(() => undefined);
    await tab?.close().catch(() => undefined);
    tab = null;
    await page.bringToFront();
  });
}
