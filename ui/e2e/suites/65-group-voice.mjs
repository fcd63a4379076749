// Group voice rooms with two clients on one database and fake devices, as new
// users would use them: the first account creates a group with a voice
// channel and invites the second; both join the room and are listed, their
// peer connection connects, the first's mute shows on the second within one
// list cycle and the first's camera reaches the second's card; leaving sends
// one leave and clears the voice bar; the Streams tab lists a shared camera.
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, sqlRunner } from '../support.mjs';

export default async function groupVoice(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Vocal ${stamp}`;
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const VOICE = ['group_voice_join', 'group_voice_list', 'group_voice_ping', 'group_voice_leave', 'group_voice_set_state', 'group_voice_send_signal', 'group_voice_consume_signals'];
  const needs = (...commands) => async () =>
    (await page.locator('[data-testid="main-layout"]').count()) > 0 &&
    (await Promise.all(['group_create', 'group_join', 'group_invite_create', 'channel_create', 'channels_list', 'channel_settings_get', 'group_channel_my_caps', ...VOICE, ...commands].map(has))).every(Boolean);
  const needsRoom = (...commands) => async () => !!tab && !!channelId && (await needs(...commands)());

  let tab = null;
  let groupId = '';
  let channelId = '';
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-voice-b-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const b = newAccount('vb');
  const userId = (who) => sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openGroupsPane = async (p) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  };
  const openGroup = async (p) => {
    await openGroupsPane(p);
    await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await p.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
  };
  const openVoiceChannel = async (p) => {
    await openGroup(p);
    await p.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Channels' }).click();
    if (await p.locator('[data-testid="channels-back"]').count()) await p.click('[data-testid="channels-back"]');
    await p.locator('[data-testid="channel-card"][data-channel-name="salon-vocal"] .qzn-ch-card-open').click();
    await p.locator(`[data-testid="channel-view"][data-channel-id="${channelId}"]`).waitFor({ timeout: T });
    await p.getByTestId('channel-view').getByRole('tab', { name: 'Vocal', selected: true }).waitFor({ timeout: T });
  };
  const joinRoom = async (p) => {
    const room = p.locator('[data-testid="voice-room"]');
    await room.waitFor({ timeout: T });
    if (await p.locator('[data-testid="voice-mic-enable"]').count()) await p.click('[data-testid="voice-mic-enable"]');
    await p.click('[data-testid="voice-join"]');
    await p.locator('[data-testid="voice-room"][data-in="true"]').waitFor({ timeout: T });
  };
  const card = (p, who) => p.locator(`[data-testid="voice-card"][data-user-id="${userId(who)}"]`);

  await test('two accounts of one group open its voice channel and both join the room', async () => {
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE email = '${account.email}'`);
    await openGroupsPane(page);
    await page.click('[data-testid="groups-create-open"]');
    await page.fill('#group-create-name', groupName);
    await page.click('[data-testid="group-create-submit"]');
    await toast(page, 'Groupe créé').waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    // The invitation from the administration panel, the voice channel from the Channels tab.
    await openGroup(page);
    await page.getByRole('tab', { name: 'Admin', exact: true }).click();
    await page.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Général', exact: true }).click();
    await page.click('[data-testid="admin-invite-create"]');
    const row = page.locator('[data-testid="admin-invite-row"]').first();
    await row.waitFor({ timeout: T });
    const link = (await row.getAttribute('data-link')) ?? '';
    await page.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Channels' }).click();
    await page.click('[data-testid="channel-create-open"]');
    await page.fill('#channel-create-name', 'salon-vocal');
    await page.getByRole('radio', { name: 'Vocal' }).check();
    await page.click('[data-testid="channel-create-submit"]');
    await toast(page, '« salon-vocal » est prêt.').waitFor({ timeout: T });
    channelId = sql(`SELECT id FROM group_text_channels WHERE group_id = '${groupId}' AND name = 'salon-vocal'`);
    assert(channelId, 'the voice channel is not stored');

    const reg = await backend('auth_register', { email: b.email, pseudo: b.pseudo, password: b.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    const second = await h.startClient({}, 'client-vb');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[voice tab] ${e}`));
    tab.on('dialog', (d) => d.accept().catch(() => undefined));
    await tab.goto(second.url);
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
    // The keyring shared by both clients may hold the first account's session.
    await tab.waitForSelector('[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="main-layout"]').count()) > 0) {
      await tab.click('[data-testid="user-menu"]');
      await tab.click('[data-testid="logout"]');
    }
    await tab.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await tab.fill('#login-email', b.email);
    await tab.fill('#login-password', b.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await openGroupsPane(tab);
    await tab.click('[data-testid="groups-join-open"]');
    await tab.fill('#group-join-code', link);
    await tab.click('[data-testid="group-join-submit"]');
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });

    await page.bringToFront();
    await openVoiceChannel(page);
    await joinRoom(page);
    await toast(page, 'Connecté à #salon-vocal').waitFor({ timeout: T });
    await page.locator('[data-testid="voice-bar"]').filter({ hasText: 'En vocal · #salon-vocal' }).waitFor({ timeout: T });
    await tab.bringToFront();
    await openVoiceChannel(tab);
    // B sees A in the room before joining.
    await tab.locator('[data-testid="voice-present-count"]').filter({ hasText: '1 dans le salon' }).waitFor({ timeout: T });
    await joinRoom(tab);
    for (const p of [page, tab]) {
      await card(p, account).waitFor({ timeout: T });
      await card(p, b).waitFor({ timeout: T });
      await p.locator('[data-testid="voice-count"]').filter({ hasText: '2 participants' }).waitFor({ timeout: T });
    }
    assert(sql(`SELECT COUNT(*) FROM group_voice_presence WHERE channel_id = ${channelId}`) === '2', 'the room does not hold both presences');
  }, { needs: needs() });

  await test('their peer connection reaches connected and each hears the other', async () => {
    await card(tab, account).and(tab.locator('[data-connection="connected"]')).waitFor({ timeout: budget(30000) });
    await card(page, b).and(page.locator('[data-connection="connected"]')).waitFor({ timeout: budget(30000) });
    // The other's voice plays in a hidden element fed by a live audio track.
    const live = await tab.evaluate((id) => {
      const el = document.querySelector(`[data-testid="remote-audio"][data-user-id="${id}"]`);
      const s = el && el.srcObject;
      return !!s && s.getAudioTracks().some((t) => t.readyState === 'live');
    }, userId(account));
    assert(live, "B receives no live audio track from A");
    await shotOf(tab, '65-voice-room-b');
  }, { needs: needsRoom() });

  await test("A's mute shows on B within one list cycle, and A's camera reaches B's card", async () => {
    await page.bringToFront();
    await page.click('[data-testid="voice-mute"]');
    await card(page, account).and(page.locator('[data-state="Muet"]')).waitFor({ timeout: T });
    // One list cycle is 3 s; the set-state call and a read in flight add a little.
    await card(tab, account).and(tab.locator('[data-state="Muet"]')).waitFor({ timeout: budget(4500) });
    await page.click('[data-testid="voice-mute"]');
    await card(tab, account).and(tab.locator('[data-state="Connecté"]')).waitFor({ timeout: budget(4500) });

    await page.click('[data-testid="voice-camera"]');
    await card(page, account).locator('[data-testid="voice-video"]').waitFor({ timeout: T });
    const video = card(tab, account).locator('video');
    await video.waitFor({ timeout: budget(30000) });
    await tab.waitForFunction((id) => {
      const v = document.querySelector(`[data-testid="voice-card"][data-user-id="${id}"] video`);
      return !!v && v.videoWidth > 0;
    }, userId(account), { timeout: budget(30000) });
    await tab.bringToFront();
    await shotOf(tab, '65-voice-camera-b');
  }, { needs: needsRoom() });

  await test('the Streams tab lists the shared camera and opens its channel', async () => {
    await page.bringToFront();
    await page.getByTestId('channel-view').getByRole('tab', { name: 'Stream', exact: true }).click();
    await page.locator('[data-testid="voice-stream"][data-in="true"]').waitFor({ timeout: T });
    await tab.bringToFront();
    await tab.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Streams' }).click();
    const entry = tab.locator(`[data-testid="group-stream-channel"][data-channel-id="${channelId}"]`);
    await entry.waitFor({ timeout: budget(12000) });
    await entry.filter({ hasText: 'webcam' }).waitFor({ timeout: T });
    await shotOf(tab, '65-streams-tab');
    await entry.locator('[data-testid="group-stream-watch"]').click();
    await tab.locator(`[data-testid="channel-view"][data-channel-id="${channelId}"]`).waitFor({ timeout: T });
    // The view was closed and opened again: B left and is outside the room now.
    await tab.locator('[data-testid="voice-room"][data-in="false"]').waitFor({ timeout: T });
  }, { needs: needsRoom('group_stream_publish', 'group_stream_list') });

  await test('leaving sends one leave and clears the voice bar; closing the view sends no second', async () => {
    await page.bringToFront();
    await page.getByTestId('channel-view').getByRole('tab', { name: 'Vocal', exact: true }).click();
    await page.evaluate(() => {
      const w = window;
      w.__voiceLeaves = 0;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        if (String(data).includes('"cmd":"group_voice_leave"')) w.__voiceLeaves += 1;
        return send.call(this, data);
      };
    });
    await closeToasts(page);
    await page.click('[data-testid="voice-leave"]');
    await page.locator('[data-testid="voice-room"][data-in="false"]').waitFor({ timeout: T });
    await page.locator('[data-testid="voice-bar"]').waitFor({ state: 'detached', timeout: T });
    await page.click('[data-testid="channels-back"]');
    await page.locator('[data-testid="channels-tab"]').waitFor({ timeout: T });
    const leaves = await page.evaluate(() => window.__voiceLeaves);
    assert(leaves === 1, `leaving sent ${leaves} leave calls`);
    assert(sql(`SELECT COUNT(*) FROM group_voice_presence WHERE channel_id = ${channelId} AND user_id = ${userId(account)}`) === '0', 'the presence is still stored');
    assert(sql(`SELECT COUNT(*) FROM group_stream_publishers WHERE channel_id = '${channelId}'`) === '0', 'the stream is still announced');
    await shotOf(page, '65-voice-left');
  }, { needs: needsRoom() });
}
