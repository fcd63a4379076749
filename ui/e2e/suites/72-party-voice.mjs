// Party voice with two new accounts on one database, each on its own client
// with fake media devices: host A and member B open the party's "général"
// channel and join its voice tab; their peer connection reaches connected;
// A's mute shows on B within one list cycle; B's volume slider changes how
// loud A plays for B; A's screen (or, where headless Chromium refuses screen
// capture, A's fake camera) reaches B's stream tab; leaving sends one leave.
// Once more with A in the real Qt window under Xvfb (driven through the
// window's DevTools endpoint, with the fake media flags), B in Chromium.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, openClientAs, openQtWindowAs, sqlRunner } from '../support.mjs';

const FAKE_MEDIA = '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream --allow-loopback-in-peer-connection --disable-features=WebRtcHideLocalIpsWithMdns';

export default async function partyVoice(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Vocal partie ${stamp}`;
  const title = `Voix ${stamp.slice(-5)}`;
  const a = newAccount('pva');
  const b = newAccount('pvb');
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_join', 'group_party_get', 'parties_global_list', 'party_my_permissions', 'party_channels_list',
    'party_channel_my_caps', 'party_voice_join', 'party_voice_list', 'party_voice_ping', 'party_voice_leave', 'party_voice_set_state', 'party_voice_send_signal',
    'party_voice_consume_signals'];
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needs = () => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(has))).every(Boolean);
  const ids = {};
  const tokens = {};
  let partyId = '';
  let code = '';
  let generalId = '';
  let tabA = null;
  let tabB = null;
  const ready = () => async () => !!(tabA && tabB && partyId) && (await needs()());

  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, t] of [['a', tabA], ['b', tabB]]) if (t) await t.screenshot({ path: join(artifacts, `failed-party-voice-${label}-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const screenOf = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${partyId}"]`);
  const viewOf = (p) => screenOf(p).locator(`[data-testid="party-channel-view"][data-channel-id="${generalId}"]`);
  const card = (p, key) => viewOf(p).locator(`[data-testid="party-voice-card"][data-user-id="${ids[key]}"]`);
  const openParty = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="servers"]');
    const pane = p.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    await screenOf(p).locator(`[data-testid="party-channel"][data-channel-id="${generalId}"]`).waitFor({ timeout: T });
  };
  const openTab = async (p, tab) => {
    await viewOf(p).locator(`[role="tab"][data-tab="${tab}"]`).click();
    await viewOf(p).locator(`[role="tab"][data-tab="${tab}"][aria-selected="true"]`).waitFor({ timeout: T });
  };
  const openVoice = async (p) => {
    await openParty(p);
    await screenOf(p).locator(`[data-testid="party-channel"][data-channel-id="${generalId}"] .qzn-pch-open`).click();
    await viewOf(p).waitFor({ timeout: T });
    await openTab(p, 'voice');
    await viewOf(p).locator('[data-testid="party-voice-tab"]').waitFor({ timeout: T });
  };
  const joinVoice = async (p) => {
    await viewOf(p).locator('[data-testid="party-voice-join"]').click();
    await viewOf(p).locator('[data-testid="party-voice-tab"][data-in="true"]').waitFor({ timeout: T });
  };
  // Counts the leave calls the page sends from now on.
  const countLeaves = (p) =>
    p.evaluate(() => {
      const w = window;
      if (w.__partyLeaves !== undefined) return;
      w.__partyLeaves = 0;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        if (String(data).includes('"cmd":"party_voice_leave"')) w.__partyLeaves += 1;
        return send.call(this, data);
      };
    });

  await test('A hosts a public party that B joins; each opens a client of his own', async () => {
    for (const [key, who] of [['a', a], ['b', b]]) {
      const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      tokens[key] = reg.value?.token ?? reg.value?.session?.token;
      ids[key] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
    }
    const created = await backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    const party = await backend('group_party_create', { token: tokens.a, groupId, partyType: 'community', title, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
    assert(party.ok, `group_party_create: ${party.error}`);
    [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
    const joined = await backend('group_party_join', { token: tokens.b, partyId: Number(partyId) });
    assert(joined.ok, `group_party_join: ${joined.error}`);
    generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${partyId} AND is_default = 1`);
    assert(/^\d+$/.test(generalId), `no default channel: ${generalId}`);
    tabA = await openClientAs(h, a, 'client-va');
    tabB = await openClientAs(h, b, 'client-vb');
  }, { needs: needs() });

  await test('A and B join the voice tab of "général" and their peer connection reaches connected', async () => {
    await openVoice(tabA);
    await viewOf(tabA).getByText('Personne dans ce vocal — rejoins pour démarrer.').waitFor({ timeout: T });
    await joinVoice(tabA);
    await toast(tabA, 'Connecté à #général').waitFor({ timeout: T });
    await openVoice(tabB);
    // B sees A in the channel before joining.
    await card(tabB, 'a').waitFor({ timeout: budget(4000) + T });
    await joinVoice(tabB);
    for (const p of [tabA, tabB]) {
      await card(p, 'a').waitFor({ timeout: T });
      await card(p, 'b').waitFor({ timeout: budget(4000) + T });
    }
    await card(tabB, 'a').and(tabB.locator('[data-connection="connected"]')).waitFor({ timeout: budget(30000) });
    await card(tabA, 'b').and(tabA.locator('[data-connection="connected"]')).waitFor({ timeout: budget(30000) });
    const live = await tabB.evaluate((id) => {
      const el = document.querySelector(`[data-testid="remote-audio"][data-user-id="${id}"]`);
      const s = el && el.srcObject;
      return !!s && s.getAudioTracks().some((t) => t.readyState === 'live');
    }, ids.a);
    assert(live, 'B receives no live audio track from A');
    assert(sql(`SELECT COUNT(*) FROM party_voice_presence WHERE channel_id = ${generalId}`) === '2', 'the channel does not hold both presences');
    await shotOf(tabB, '72-b-voice-connected');
  }, { needs: ready() });

  await test("A's mute shows on B within one list cycle, and B's volume slider changes A's gain", async () => {
    await tabA.bringToFront();
    await viewOf(tabA).locator('[data-testid="party-voice-mute"]').click();
    await card(tabA, 'a').and(tabA.locator('[data-state="Muet"]')).waitFor({ timeout: T });
    // One list cycle is 3 s; the set-state call and a read in flight add a little.
    await card(tabB, 'a').and(tabB.locator('[data-state="Muet"]')).waitFor({ timeout: budget(4500) });
    await viewOf(tabA).locator('[data-testid="party-voice-mute"]').click();
    await card(tabB, 'a').and(tabB.locator('[data-state="Connecté"], [data-state="Parle…"]')).waitFor({ timeout: budget(4500) });

    await tabB.bringToFront();
    const volumeOf = () => tabB.evaluate((id) => document.querySelector(`[data-testid="remote-audio"][data-user-id="${id}"]`)?.volume ?? -1, ids.a);
    const before = await volumeOf();
    assert(before > 0, `A plays at ${before} for B before the slider moves`);
    await card(tabB, 'a').locator('[data-testid="party-voice-volume"]').fill('50');
    await card(tabB, 'a').getByText('Volume 50 %').waitFor({ timeout: T });
    await tabB.waitForFunction(([id, want]) => Math.abs((document.querySelector(`[data-testid="remote-audio"][data-user-id="${id}"]`)?.volume ?? -1) - want) < 0.01, [ids.a, before / 2], { timeout: T });
    const stored = await tabB.evaluate(() => JSON.parse(localStorage.getItem('qu3nzo:voiceUserVolume') ?? '{}'));
    assert(stored?.state?.gains?.[ids.a] === 0.5, `the stored gain of A is ${JSON.stringify(stored)}`);
    await shotOf(tabB, '72-b-volume-half');
  }, { needs: ready() });

  await test("A's screen (or camera) reaches B's stream tab and the call stays across tabs", async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    await openTab(tabA, 'stream');
    // Still in the channel: the host kept the call while the tabs changed.
    await viewOf(tabA).locator('[data-testid="party-stream-tab"] [data-testid="party-voice-leave"]').waitFor({ timeout: T });
    await viewOf(tabA).locator('[data-testid="party-voice-screen"]').click();
    const mine = viewOf(tabA).locator('[data-testid="party-stream-mine"] video');
    const refused = viewOf(tabA).getByText('Partage refusé', { exact: false });
    await Promise.race([mine.waitFor({ timeout: T }), refused.waitFor({ timeout: T })]).catch(() => undefined);
    let shared = 'screen';
    if (!(await mine.count())) {
      // Headless Chromium refuses screen capture here: the fake camera stands in.
      console.log('  note: headless Chromium refused screen capture; the fake camera stands in');
      shared = 'camera';
      await viewOf(tabA).locator('[data-testid="party-voice-camera"]').click();
      await mine.waitFor({ timeout: T });
    }
    await viewOf(tabA).getByText(shared === 'screen' ? '🔴 Tu partages ton écran dans #général' : '🔴 Ta caméra est partagée dans #général').waitFor({ timeout: T });
    await shotOf(tabA, `72-a-sharing-${shared}`);

    await tabB.bringToFront();
    await openTab(tabB, 'stream');
    await viewOf(tabB).locator(`[data-testid="party-stream-remote"][data-user-id="${ids.a}"] video`).waitFor({ timeout: budget(30000) });
    await tabB.waitForFunction((id) => {
      const v = document.querySelector(`[data-testid="party-stream-remote"][data-user-id="${id}"] video`);
      return !!v && v.videoWidth > 0;
    }, ids.a, { timeout: budget(30000) });
    await shotOf(tabB, `72-b-receives-${shared}`);
    // Back on the voice tab, B is still connected to A.
    await openTab(tabB, 'voice');
    await card(tabB, 'a').and(tabB.locator('[data-connection="connected"]')).waitFor({ timeout: T });
  }, { needs: ready() });

  await test('leaving sends one leave; closing the channel afterwards sends no second', async () => {
    await tabA.bringToFront();
    await openTab(tabA, 'voice');
    await countLeaves(tabA);
    await closeToasts(tabA);
    await viewOf(tabA).locator('[data-testid="party-voice-leave"]').click();
    await viewOf(tabA).locator('[data-testid="party-voice-tab"][data-in="false"]').waitFor({ timeout: T });
    await openTab(tabA, 'text');
    await openTab(tabA, 'voice');
    const leaves = await tabA.evaluate(() => window.__partyLeaves);
    assert(leaves === 1, `leaving sent ${leaves} leave calls`);
    assert(sql(`SELECT COUNT(*) FROM party_voice_presence WHERE channel_id = ${generalId} AND user_id = ${ids.a}`) === '0', "A's presence is still stored");
    // B sees A gone within a list cycle.
    await card(tabB, 'a').waitFor({ state: 'detached', timeout: budget(4500) + T });
    await shotOf(tabB, '72-b-after-a-left');
    await tabB.bringToFront();
    await viewOf(tabB).locator('[data-testid="party-voice-leave"]').click();
    await viewOf(tabB).locator('[data-testid="party-voice-tab"][data-in="false"]').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM party_voice_presence WHERE channel_id = ${generalId}`) === '0', 'a presence is left in the channel');
    await closeToasts(tabB);
    await tabB.close();
    tabB = null;
    await closeToasts(tabA);
    await tabA.close();
    tabA = null;
    await page.bringToFront();
  }, { needs: ready() });

  const xvfb = spawnSync('sh', ['-c', 'command -v Xvfb'], { encoding: 'utf8' }).stdout.trim();
  await test('once more with A in the real Qt window under Xvfb: the call connects and A leaves with one leave', async () => {
    let win = null;
    let closeWindow = null;
    try {
      ({ win, close: closeWindow } = await openQtWindowAs(h, a, { flags: FAKE_MEDIA }));
      // The party, its "général" channel and the voice tab.
      await win.click('[data-testid="scope-trigger"]', T);
      await win.click('[role="option"][data-scope="servers"]', T);
      await win.fill('[data-testid="parties-pane"]:not([hidden]) [data-testid="parties-search"]', code.toLowerCase(), T);
      await win.click(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-row"][data-party-id="${partyId}"]`, budget(6000) + T);
      await win.click(`[data-testid="party-channel"][data-channel-id="${generalId}"] .qzn-pch-open`, T);
      await win.click(`[data-testid="party-channel-view"][data-channel-id="${generalId}"] [role="tab"][data-tab="voice"]`, T);
      await win.click('[data-testid="party-voice-join"]', T);
      await win.exists('[data-testid="party-voice-tab"][data-in="true"]', T, 'A inside the voice channel');

      tabB = await openClientAs(h, b, 'client-vb2');
      await openVoice(tabB);
      await card(tabB, 'a').waitFor({ timeout: budget(4000) + T });
      await joinVoice(tabB);
      await card(tabB, 'a').and(tabB.locator('[data-connection="connected"]')).waitFor({ timeout: budget(30000) });
      await win.exists(`[data-testid="party-voice-card"][data-user-id="${ids.b}"][data-connection="connected"]`, budget(30000), "B's card connected in the window");
      await win.screenshot(join(artifacts, '72-qt-window-a-connected.png'));
      await shotOf(tabB, '72-qt-b-connected');

      // A's mute reaches B within one list cycle; A leaves once.
      await win.click('[data-testid="party-voice-mute"]', T);
      await card(tabB, 'a').and(tabB.locator('[data-state="Muet"]')).waitFor({ timeout: budget(4500) });
      await win.evaluate(`(() => { window.__partyLeaves = 0; const send = WebSocket.prototype.send; WebSocket.prototype.send = function (d) { if (String(d).includes('"cmd":"party_voice_leave"')) window.__partyLeaves += 1; return send.call(this, d); }; })()`);
      await win.click('[data-testid="party-voice-leave"]', T);
      await win.exists('[data-testid="party-voice-tab"][data-in="false"]', T, 'A out of the voice channel');
      const leaves = await win.evaluate('window.__partyLeaves');
      assert(leaves === 1, `the window sent ${leaves} leave calls`);
      await card(tabB, 'a').waitFor({ state: 'detached', timeout: budget(4500) + T });
      await tabB.bringToFront();
      await viewOf(tabB).locator('[data-testid="party-voice-leave"]').click();
      await viewOf(tabB).locator('[data-testid="party-voice-tab"][data-in="false"]').waitFor({ timeout: T });
      await closeToasts(tabB);
    } finally {
      if (tabB) await tabB.close().catch(() => undefined);
      tabB = null;
      await closeWindow?.();
      await page.bringToFront();
    }
  }, { needs: async () => !!xvfb && !!partyId && !!generalId && (await needs()()) });
}
