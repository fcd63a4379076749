// The TURN relay inside the client, as a new user would use it: A opens
// Settings › "Réseau & VPN", types a free UDP port and turns the relay on,
// and sees it running on that port; B does the same on his own client. Both
// join the voice of one party channel with their peer connections kept to
// relayed candidates (the test wraps RTCPeerConnection in their pages: it
// forces iceTransportPolicy "relay" and records the configuration given),
// and the connection reaches "connected" through the relays: the recorded ICE
// lists hold each user's own turn: addresses and the pair in use is relayed
// on both ends. Turning the relay off shows it stopped and frees the port.
// Last, on a client of a third account C: the relay left on comes back on
// when the client starts again, and Escape in the section changes nothing.
import { createSocket } from 'node:dgram';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, openPartyByCode, openTabAt, publicPartyOf, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A loopback UDP port that nothing is bound to at the moment of asking. */
function freeUdpPort() {
  return new Promise((resolve, reject) => {
    const socket = createSocket('udp4');
    socket.once('error', reject);
    socket.bind(0, '127.0.0.1', () => {
      const { port } = socket.address();
      socket.close(() => resolve(port));
    });
  });
}

/** True when a UDP socket can be bound on `port` (no relay holds it). */
function udpPortFree(port) {
  return new Promise((resolve) => {
    const socket = createSocket('udp4');
    socket.once('error', () => resolve(false));
    socket.bind(port, '127.0.0.1', () => socket.close(() => resolve(true)));
  });
}

// Runs in the page before the application: every peer connection is created
// with relayed candidates only, and its configuration is kept for the test.
function relayOnlyPeerConnections() {
  const Native = window.RTCPeerConnection;
  window.__qznIceConfigs = [];
  window.__qznPeers = [];
  window.RTCPeerConnection = class extends Native {
    constructor(config = {}, ...rest) {
      window.__qznIceConfigs.push(JSON.parse(JSON.stringify(config)));
      super({ ...config, iceTransportPolicy: 'relay' }, ...rest);
      window.__qznPeers.push(this);
    }
  };
}

/** The candidate types of the pair each connected peer connection uses. */
function selectedPairTypes() {
  return Promise.all(
    window.__qznPeers
      .filter((pc) => pc.connectionState === 'connected')
      .map(async (pc) => {
        const stats = [...(await pc.getStats()).values()];
        const byId = new Map(stats.map((s) => [s.id, s]));
        const transport = stats.find((s) => s.type === 'transport' && s.selectedCandidatePairId);
        const pair = transport ? byId.get(transport.selectedCandidatePairId) : stats.find((s) => s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded');
        if (!pair) return null;
        return { local: byId.get(pair.localCandidateId)?.candidateType ?? null, remote: byId.get(pair.remoteCandidateId)?.candidateType ?? null };
      }),
  );
}

export default async function turnRelay(h) {
  const { page, hasCommand, assert, T, newAccount, artifacts, dbUrl, startClient } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('84a');
  const b = newAccount('84b');
  // The relays run on loopback here, where their peers are too: the test
  // clients allow loopback peers, which a real relay refuses.
  const CLIENT_ENV = { QZN_TURN_ALLOW_LOOPBACK_PEERS: '1' };
  const RELAY = ['turn_server_start', 'turn_server_stop', 'turn_server_status', 'wg_local_status', 'vpn_check_installed', 'vpn_list_quenzo_servers', 'network_local_ip'];
  const VOICE = ['group_create', 'group_party_create', 'group_party_join', 'party_channels_list', 'party_voice_join', 'party_voice_list', 'party_voice_send_signal', 'party_voice_consume_signals'];
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const onLayout = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;
  const relayReady = async () => (await onLayout()) && (await Promise.all(RELAY.map(has))).every(Boolean);
  const voiceReady = async () => (await relayReady()) && (await Promise.all(VOICE.map(has))).every(Boolean);
  let tabA = null;
  let tabB = null;
  let tabC = null;
  const ports = {};
  let party = null;
  let generalId = '';
  const tabsReady = async () => !!(tabA && tabB && party) && (await voiceReady());
  const test = testWithShots(h, 'turn-relay', () => ({ a: tabA, b: tabB, c: tabC }));
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });

  const section = (p) => p.locator('[data-testid="network-settings"]');
  const statusLine = (p) => p.locator('[data-testid="network-turn-status"]');
  const openNetwork = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.keyboard.press('Control+Comma');
    await p.click('[data-section="network"]');
    await section(p).waitFor({ timeout: T });
  };
  /** Types `port` as the relay's port and turns the relay on. */
  const relayOn = async (p, port) => {
    await openNetwork(p);
    const field = p.locator('[data-testid="network-turn-port"]');
    await field.fill(String(port));
    await field.press('Enter');
    await p.locator('[data-testid="network-turn-toggle"]').check();
    await p.locator('[data-testid="network-turn-status"][data-state="running"]').waitFor({ timeout: T });
    const line = await statusLine(p).innerText();
    assert(line.startsWith('Serveur TURN local actif sur'), `the status line reads "${line}"`);
    const bound = await p.locator('[data-testid="network-turn-bound"]').innerText();
    assert(bound === `127.0.0.1:${port}`, `the relay is bound on ${bound}, not on port ${port}`);
    assert(!(await udpPortFree(port)), `nothing holds UDP port ${port}`);
    await p.locator('[data-testid="network-turn"]').scrollIntoViewIfNeeded();
  };
  const relayOff = async (p, port) => {
    await openNetwork(p);
    await p.locator('[data-testid="network-turn-toggle"]').uncheck();
    await p.locator('[data-testid="network-turn-status"][data-state="stopped"]').waitFor({ timeout: T });
    assert((await statusLine(p).innerText()) === 'Serveur TURN local arrêté', `the status line reads "${await statusLine(p).innerText()}"`);
    assert(await udpPortFree(port), `UDP port ${port} is still held after the relay stopped`);
    await p.locator('[data-testid="network-turn"]').scrollIntoViewIfNeeded();
  };

  const screenOf = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${party.partyId}"]`);
  const viewOf = (p) => screenOf(p).locator(`[data-testid="party-channel-view"][data-channel-id="${generalId}"]`);
  // A hosts the party, B is its guest.
  const card = (p, key) => viewOf(p).locator(`[data-testid="party-voice-card"][data-user-id="${party.ids[key === 'a' ? 'host' : 'guest']}"]`);
  const leaveSettings = (p) => p.getByRole('button', { name: 'Retour' }).first().click({ timeout: T });
  const joinVoice = async (p) => {
    await leaveSettings(p);
    await openPartyByCode(p, T, party.partyId, party.code);
    await screenOf(p).locator(`[data-testid="party-channel"][data-channel-id="${generalId}"] .qzn-pch-open`).click({ timeout: T });
    await viewOf(p).locator('[role="tab"][data-tab="voice"]').click();
    await viewOf(p).locator('[data-testid="party-voice-tab"]').waitFor({ timeout: T });
    await viewOf(p).locator('[data-testid="party-voice-join"]').click();
    await viewOf(p).locator('[data-testid="party-voice-tab"][data-in="true"]').waitFor({ timeout: T });
  };

  try {
    await test('A opens "Réseau & VPN", types a free port, turns the relay on and sees it running there', async () => {
      party = await publicPartyOf(h, sql, { host: a, guest: b, groupName: `Relais ${stamp}`, title: `Relais ${stamp.slice(-5)}` });
      generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${party.partyId} AND is_default = 1`);
      assert(/^\d+$/.test(generalId), `no default channel: ${generalId}`);
      tabA = await openClientAs(h, a, 'client-84a', CLIENT_ENV, { init: relayOnlyPeerConnections });
      tabB = await openClientAs(h, b, 'client-84b', CLIENT_ENV, { init: relayOnlyPeerConnections });
      await openNetwork(tabA);
      // A new user finds the relay off, on the standard port, on localhost.
      assert((await statusLine(tabA).getAttribute('data-state')) === 'stopped', 'the relay is not stopped at first');
      assert((await tabA.locator('[data-testid="network-turn-port"]').inputValue()) === '3478', 'the port is not 3478 at first');
      assert((await tabA.locator('[data-testid="network-turn-host"]').inputValue()) === 'localhost', 'the announced address is not localhost at first');
      await shotOf(tabA, '84-a-network-settings');
      ports.a = await freeUdpPort();
      await relayOn(tabA, ports.a);
      await shotOf(tabA, '84-a-relay-on');
    }, { needs: voiceReady });

    await test('B turns his own relay on, then A and B join one voice channel and connect through the relays', async () => {
      ports.b = await freeUdpPort();
      await relayOn(tabB, ports.b);
      await joinVoice(tabA);
      await joinVoice(tabB);
      for (const [p, other] of [[tabA, 'b'], [tabB, 'a']]) {
        await card(p, other).waitFor({ timeout: budget(4000) + T });
        await card(p, other).and(p.locator('[data-connection="connected"]')).waitFor({ timeout: budget(45000) });
      }
      for (const [p, key] of [[tabA, 'a'], [tabB, 'b']]) {
        const configs = await p.evaluate(() => window.__qznIceConfigs);
        assert(configs.length > 0, `${key}'s page made no peer connection`);
        const urls = configs[configs.length - 1].iceServers.flatMap((s) => [s.urls].flat());
        const own = [`stun:localhost:${ports[key]}`, `turn:localhost:${ports[key]}?transport=udp`, `turn:localhost:${ports[key]}?transport=tcp`];
        for (const u of own) assert(urls.includes(u), `${key}'s ICE list lacks ${u}: ${urls.join(' ')}`);
        const turn = configs[configs.length - 1].iceServers.find((s) => [s.urls].flat().includes(own[1]));
        const stored = await p.evaluate(() => JSON.parse(localStorage.getItem('quenzo.turnRelay')).state);
        assert(turn.username === stored.username && turn.credential === stored.credential, `${key}'s TURN entry does not carry the relay's credentials`);
        const pairs = await p.evaluate(selectedPairTypes);
        assert(pairs.length > 0 && pairs.every((t) => t && t.local === 'relay' && t.remote === 'relay'), `${key}'s pair in use is not relayed: ${JSON.stringify(pairs)}`);
      }
      await shotOf(tabB, '84-b-voice-through-relay');
    }, { needs: tabsReady });

    await test('turning the relay off shows it stopped and frees its port', async () => {
      for (const [p, key] of [[tabB, 'b'], [tabA, 'a']]) await relayOff(p, ports[key]);
      await shotOf(tabA, '84-a-relay-off');
    }, { needs: tabsReady });
  } finally {
    for (const t of [tabB, tabA]) await t?.close().catch(() => undefined);
    tabA = null;
    tabB = null;
    await page.bringToFront().catch(() => undefined);
  }

  await test('the relay left on comes back on when the client starts again, and Escape leaves it running', async () => {
    const c = newAccount('84c');
    await registerByCommand(h, sql, c);
    // A data folder of its own: the page keeps its port, and with it what it
    // stored, from one launch to the next (clients sharing one would not).
    const home = mkdtempSync(join(tmpdir(), 'qzn-e2e-84-'));
    const env = { ...CLIENT_ENV, XDG_DATA_HOME: home };
    let client = await startClient(env, 'client-84c');
    let tab = null;
    try {
      tab = tabC = await openTabAt(h, client.url, c, 'client-84c');
      const port = await freeUdpPort();
      await relayOn(tab, port);
      const origin = new URL(tab.url()).origin;
      await tab.close();
      await client.stop();
      // The relay is told to end when its client dies; on a busy machine it
      // takes a moment to let go of the port.
      const freeBy = Date.now() + budget(5000);
      while (!(await udpPortFree(port)) && Date.now() < freeBy) await sleep(200);
      assert(await udpPortFree(port), 'the relay outlived its client');
      client = await startClient(env, 'client-84c');
      assert(new URL(client.url).origin === origin, `the page moved from ${origin} to ${new URL(client.url).origin}`);
      tab = tabC = await openTabAt(h, client.url, c, 'client-84c');
      await openNetwork(tab);
      await tab.locator('[data-testid="network-turn-status"][data-state="running"]').waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="network-turn-bound"]').innerText()) === `127.0.0.1:${port}`, 'the relay came back on another address');
      assert((await tab.locator('[data-testid="network-turn-port"]').inputValue()) === String(port), 'the port was not kept');
      // A port typed and abandoned with Escape changes nothing.
      const field = tab.locator('[data-testid="network-turn-port"]');
      await field.fill('70000');
      await field.press('Escape');
      assert((await field.inputValue()) === String(port), `Escape left "${await field.inputValue()}" in the port field`);
      await tab.keyboard.press('Escape');
      await section(tab).waitFor({ timeout: T });
      assert((await statusLine(tab).getAttribute('data-state')) === 'running', 'the relay stopped after Escape');
      await shotOf(tab, '84-c-relay-after-restart');
      await relayOff(tab, port);
    } finally {
      await tab?.close().catch(() => undefined);
      tabC = null;
      await client.stop().catch(() => undefined);
      rmSync(home, { recursive: true, force: true });
      await page.bringToFront().catch(() => undefined);
    }
  }, { needs: relayReady });
}
