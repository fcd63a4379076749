// The private network as a new host would use it, in the test network where
// a WireGuard server peer answers at 192.0.2.1:51820 (tunnel 10.8.0.1/24):
// A hosts a local Minecraft server before any tunnel exists (the dialog and
// the banner say so), opens "Zader EDA" from the banner, generates a key
// (read from the screen), is keyed in at the server, adds the squad's preset
// and connects: "VPN connecté", the tunnel address and byte counts that move
// with the traffic the suite sends to 10.8.0.1. Still connected, Settings ›
// "Réseau & VPN" lists "quenzo-vpn" with its address, a new local-server
// party fills "10.8.0.2:25565" and the banner gives that address. Back in
// the view A disconnects: "VPN déconnecté", counts 0, the banner inactive.
import { execFileSync } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { connect } from 'node:net';
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, openPartyByCode, sqlRunner, testWithShots } from '../support.mjs';

const SERVER_IP = '10.8.0.1';
const CLIENT_IP = '10.8.0.2';
// Probed by calling them with no arguments: only commands that change
// nothing then (a read, or an argument refusal). The key, start and stop
// commands come with the tunnel's status and are never probed.
const COMMANDS = ['vpn_get_public_key', 'vpn_get_status', 'vpn_get_stats', 'vpn_save_config', 'wg_local_status', 'group_create', 'group_party_create'];

/** A few packets to the server peer through the tunnel: a UDP datagram to
 *  the discard port and a TCP connection attempt, whose answers (port
 *  unreachable, reset) come back through it too. */
async function traffic() {
  const udp = createSocket('udp4');
  await new Promise((resolve) => udp.send(Buffer.alloc(600, 7), 9, SERVER_IP, () => resolve()));
  udp.close();
  await new Promise((resolve) => {
    const tcp = connect({ host: SERVER_IP, port: 80, timeout: budget(2000) });
    const done = () => {
      tcp.destroy();
      resolve();
    };
    tcp.on('connect', done).on('error', done).on('timeout', done);
  });
}

export default async function privateNetwork(h) {
  const { page, context, backend, hasCommand, assert, T, account, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const serverKey = process.env.QZN_TEST_WG_SERVER_PUBKEY;
  const endpoint = process.env.QZN_TEST_WG_ENDPOINT;
  const addPeer = process.env.QZN_TEST_WG_ADD_PEER;
  const firstTitle = `LAN ${stamp.slice(-5)}`;
  const secondTitle = `LAN bis ${stamp.slice(-5)}`;
  let groupId = '';
  let first = null;
  let publicKey = '';
  let preset = false;
  let connected = false;
  const ready = async () => !!(serverKey && endpoint && addPeer) && (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!first && (await ready());
  const readyKey = async () => !!publicKey && (await readyParty());
  const readyPreset = async () => preset && (await readyKey());
  const readyConnected = async () => connected && (await readyPreset());
  const test = testWithShots(h, 'private-network', () => ({ a: page }));
  const shot = (name) => page.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => page.locator('.qzn-toast').filter({ hasText: text }).first();
  const view = page.locator('[data-testid="squad-vpn"]');
  const banner = page.locator('[data-testid="local-server-banner"]');
  const field = (name) => page.locator(`[data-testid="vpn-field-${name}"]`);
  const bytes = async (id) => Number(await page.locator(`[data-testid="${id}"]`).getAttribute('data-bytes'));
  if (!serverKey) console.log('[e2e] 83-private-network: no test WireGuard network (QZN_TEST_WG_* unset)');

  /** The parties scope's list, whatever the page showed (a view, a party). */
  async function showPartyList() {
    await closeToasts(page);
    await page.click('[data-testid="scope-trigger"]');
    await page.click('[role="option"][data-scope="servers"]');
    const pane = page.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator('[data-testid="parties-screen"]').waitFor({ timeout: T });
    const back = pane.locator('.qzn-party-back');
    if (await back.count()) await back.first().click();
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    return pane;
  }

  /** Creates a local Minecraft server party through the dialog of the
   *  parties scope; `address` is typed when given, else the proposed one is
   *  kept. Answers the address the dialog held. */
  async function createLocalParty(title, address) {
    const pane = await showPartyList();
    await pane.locator('[data-testid="parties-create"]').click();
    const dialog = page.locator('[data-testid="party-create"]');
    await page.selectOption('[data-testid="party-create-group"]', groupId, { timeout: T });
    await dialog.locator('[data-kind="dedicated_local"]:not(:disabled)').click({ timeout: T });
    await page.fill('[data-testid="party-create-title"]', title);
    await page.selectOption('[data-testid="party-create-game"]', 'minecraft');
    await dialog.getByRole('button', { name: 'Suivant' }).click();
    const input = page.locator('[data-testid="party-create-address"]');
    await input.waitFor({ timeout: T });
    if (address) await input.fill(address);
    return { dialog, input };
  }

  async function submitParty(title) {
    await page.click('[data-testid="party-create-submit"]');
    await toast('Partie créée').waitFor({ timeout: T });
    const [id, code, info] = sql(`SELECT id, public_code, connection_info FROM group_parties WHERE title = '${title}'`).split('\t');
    assert(/^\d+$/.test(id) && code, `party "${title}" not stored`);
    return { id, code, info };
  }

  /** The local-server banner of party `p`, from the parties scope. */
  async function openBanner(p) {
    await showPartyList();
    await openPartyByCode(page, T, p.id, p.code);
    await page.locator('[data-testid="party-channel"][data-kind^="dedicated"]').first().click({ timeout: T });
    await page.locator('[data-testid="local-server-banner"]:not([data-state="checking"])').waitFor({ timeout: T });
  }

  try {
    await test('A hosts a local server before any tunnel: the dialog finds none and the banner says WireGuard is inactive', async () => {
      const login = await backend('auth_login', { email: account.email, password: account.password, honeypot: '', ...(await challengeFields(backend)), tzOffsetMinutes: 0 });
      assert(login.ok, `sign-in failed: ${login.error}`);
      const token = login.value?.token ?? login.value?.session?.token;
      const groupName = `Squad LAN ${stamp}`;
      const group = await backend('group_create', { token, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      // The copy buttons write to the clipboard, read back below.
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
      const { dialog } = await createLocalParty(firstTitle, `${CLIENT_IP}:25565`);
      await dialog.getByText('Aucun tunnel WireGuard actif détecté').waitFor({ timeout: T });
      await shot('83-create-no-tunnel');
      first = await submitParty(firstTitle);
      await openBanner(first);
      assert((await banner.getAttribute('data-state')) === 'inactive', `the banner is ${await banner.getAttribute('data-state')}`);
      assert((await banner.innerText()).includes('WireGuard inactif'), 'the banner does not say WireGuard is inactive');
      await shot('83-banner-inactive');
      // Its pointer opens Settings at "Réseau & VPN".
      await page.click('[data-testid="local-server-settings"]');
      await page.locator('[data-testid="settings"] [data-section="network"][aria-current="page"]').waitFor({ timeout: T });
      await page.locator('[data-testid="settings-section-network"]').waitFor({ timeout: T });
      await page.locator('.qzn-backbar').getByRole('button', { name: 'Retour' }).click();
      await banner.waitFor({ timeout: T });
    }, { needs: ready });

    await test('A opens "Zader EDA" from the banner and generates a WireGuard key; the back end keeps the private half', async () => {
      await page.click('[data-testid="local-server-open-vpn"]');
      await view.waitFor({ timeout: T });
      await page.getByText('Tunnel WireGuard chiffré · par squad · zéro relais Qu3nzo').waitFor({ timeout: T });
      assert((await page.locator('[data-testid="vpn-status"]').innerText()) === 'Déconnecté', 'the tunnel does not start disconnected');
      assert(await page.locator('[data-testid="vpn-toggle"]').isDisabled(), '"Connecter" is enabled without a key and a preset');
      // The test keyring may hold a key of an earlier run: a fresh one either way.
      const gen = page.locator('[data-testid="vpn-generate-key"], [data-testid="vpn-renew-key"]').first();
      await gen.click();
      await toast('Clé WireGuard générée').waitFor({ timeout: T });
      publicKey = (await page.locator('[data-testid="vpn-public-key"]').innerText()).trim();
      assert(/^[A-Za-z0-9+/]{43}=$/.test(publicKey), `the public key reads "${publicKey}"`);
      const stored = await backend('vpn_get_public_key');
      assert(stored.ok && stored.value === publicKey, `the back end derives ${JSON.stringify(stored)}`);
      await page.click('[data-testid="vpn-copy-key"]');
      await toast('Clé publique copiée').waitFor({ timeout: T });
      assert((await page.evaluate(() => navigator.clipboard.readText())) === publicKey, 'the copied key differs');
      await shot('83-identity');
    }, { needs: readyParty });

    await test("the server keys A in; A adds the squad's preset, refused until the endpoint has its port", async () => {
      execFileSync(addPeer, [publicKey, `${CLIENT_IP}/32`], { stdio: ['ignore', 'pipe', 'pipe'] });
      await closeToasts(page);
      assert((await page.locator('[data-testid="vpn-preset-count"]').innerText()) === '0/20', 'presets before the first');
      assert((await field('allowedIps').inputValue()) === '0.0.0.0/0' && (await field('keepalive').inputValue()) === '25', 'the form defaults');
      await field('label').fill('Squad LAN');
      await field('endpoint').fill(endpoint.replace(/:\d+$/, ''));
      await field('serverPublicKey').fill(serverKey);
      await field('clientIp').fill(CLIENT_IP);
      // Only the tunnel's network goes through it: the namespace keeps its own routes.
      await field('allowedIps').fill('10.8.0.0/24');
      assert(await page.locator('[data-testid="vpn-save-preset"]').isDisabled(), 'saved with an endpoint without port and an IP without prefix');
      await field('endpoint').fill(endpoint);
      await field('clientIp').fill(`${CLIENT_IP}/32`);
      await page.click('[data-testid="vpn-save-preset"]');
      await toast('Preset peer ajouté').waitFor({ timeout: T });
      const card = page.locator('[data-testid="vpn-preset"]');
      assert((await card.count()) === 1 && (await card.getAttribute('data-active')) === 'true', 'the new preset is not the active one');
      assert((await card.locator('[data-testid="vpn-preset-keepalive"]').innerText()) === 'keepalive 25 s', 'no keepalive chip');
      assert((await page.locator('[data-testid="vpn-preset-count"]').innerText()) === '1/20', 'the count does not follow');
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('qu3nzo:vpn:v1')));
      assert(stored.state.presets[0].endpoint === endpoint && stored.state.activePresetId === stored.state.presets[0].id, 'the preset is not kept');
      preset = true;
      await shot('83-preset');
    }, { needs: readyKey });

    await test('A connects: "VPN connecté", the tunnel address, and byte counts that move with the traffic', async () => {
      await closeToasts(page);
      await page.click('[data-testid="vpn-toggle"]');
      await toast('VPN connecté').filter({ hasText: 'Tunnel : Squad LAN' }).waitFor({ timeout: 3 * T });
      connected = true;
      await page.locator('[data-testid="vpn-status"]').filter({ hasText: 'Connecté' }).waitFor({ timeout: T });
      assert((await page.locator('[data-testid="vpn-tunnel-ip"]').innerText()) === CLIENT_IP, 'the tunnel address');
      const wg = await backend('wg_local_status');
      assert(wg.ok && wg.value.interfaces.some((i) => i.interface === 'quenzo-vpn' && i.ip === CLIENT_IP), `wg_local_status: ${JSON.stringify(wg.value)}`);
      // The counters are read every 5 s: they move past what they were.
      await traffic();
      let rx0 = -1;
      let tx0 = -1;
      for (let i = 0; i < 40 && (rx0 <= 0 || tx0 <= 0); i++) {
        await page.waitForTimeout(500);
        if (i % 4 === 0) await traffic();
        [rx0, tx0] = [await bytes('vpn-rx'), await bytes('vpn-tx')];
      }
      assert(rx0 > 0 && tx0 > 0, `no traffic counted: received ${rx0}, sent ${tx0}`);
      let [rx, tx] = [rx0, tx0];
      for (let i = 0; i < 40 && (rx <= rx0 || tx <= tx0); i++) {
        if (i % 4 === 0) await traffic();
        await page.waitForTimeout(500);
        [rx, tx] = [await bytes('vpn-rx'), await bytes('vpn-tx')];
      }
      assert(rx > rx0 && tx > tx0, `the counts did not move: received ${rx0} → ${rx}, sent ${tx0} → ${tx}`);
      assert(/^\d+(\.\d)? (B|KB|MB)$/.test(await page.locator('[data-testid="vpn-tx"]').innerText()), 'the sent count is not in bytes');
      // Escape leaves the view as it is.
      await page.keyboard.press('Escape');
      assert((await view.getAttribute('data-status')) === 'connected', 'Escape changed the tunnel view');
      await shot('83-connected');
    }, { needs: readyPreset });

    await test('still connected, Settings › "Réseau & VPN" lists the interface "quenzo-vpn" with its address', async () => {
      await closeToasts(page);
      await page.keyboard.press('Control+Comma');
      await page.click('[data-testid="settings"] [data-section="network"]');
      const row = page.locator('[data-testid="network-settings"] [data-testid="network-wg-interface"][data-interface="quenzo-vpn"]');
      await row.waitFor({ timeout: T });
      assert((await row.getAttribute('data-ip')) === CLIENT_IP, `the interface shows ${await row.getAttribute('data-ip')}`);
      await row.scrollIntoViewIfNeeded();
      await shot('83-settings-network');
      await page.locator('.qzn-backbar').getByRole('button', { name: 'Retour' }).click();
    }, {
      // The section comes from the network settings' own work: without it there is nothing to read.
      needs: async () => {
        if (!(await readyConnected())) return false;
        await page.keyboard.press('Control+Comma');
        await page.click('[data-testid="settings"] [data-section="network"]');
        const built = await page.locator('[data-testid="network-settings"]').waitFor({ timeout: T }).then(() => true, () => false);
        if (!built) console.log('[e2e] 83-private-network: Settings › "Réseau & VPN" has no network section in this build');
        await page.locator('.qzn-backbar').getByRole('button', { name: 'Retour' }).click();
        return built;
      },
    });

    await test('a new local-server party fills "10.8.0.2:25565", and the banner gives the address with a copy button', async () => {
      const { dialog, input } = await createLocalParty(secondTitle, null);
      await page.waitForFunction((el) => el.value !== '', await input.elementHandle(), { timeout: T });
      assert((await input.inputValue()) === `${CLIENT_IP}:25565`, `the dialog proposes "${await input.inputValue()}"`);
      assert((await dialog.getByText('Aucun tunnel WireGuard actif détecté').count()) === 0, 'the dialog finds no tunnel');
      await shot('83-create-filled');
      const second = await submitParty(secondTitle);
      assert(second.info === `${CLIENT_IP}:25565`, `the party holds "${second.info}"`);
      await openBanner(first);
      assert((await banner.getAttribute('data-state')) === 'active', `the banner is ${await banner.getAttribute('data-state')}`);
      assert((await banner.innerText()).includes('Les membres se connectent via :'), 'the banner text');
      assert((await page.locator('[data-testid="local-server-address"]').innerText()) === `${CLIENT_IP}:25565`, 'the banner address');
      await page.click('[data-testid="local-server-copy"]');
      await toast('Adresse copiée').waitFor({ timeout: T });
      assert((await page.evaluate(() => navigator.clipboard.readText())) === `${CLIENT_IP}:25565`, 'the copied address differs');
      await shot('83-banner-active');
    }, { needs: readyConnected });

    await test('back in the view A disconnects: "VPN déconnecté", counts 0, and the banner says WireGuard is inactive', async () => {
      await closeToasts(page);
      await page.click('[data-testid="local-server-open-vpn"]');
      await view.waitFor({ timeout: T });
      await page.locator('[data-testid="vpn-toggle"]').filter({ hasText: 'Déconnecter' }).click({ timeout: T });
      await toast('VPN déconnecté').waitFor({ timeout: 3 * T });
      connected = false;
      await page.locator('[data-testid="vpn-status"]').filter({ hasText: 'Déconnecté' }).waitFor({ timeout: T });
      assert((await page.locator('[data-testid="vpn-tunnel"]').count()) === 0, 'the tunnel block stayed');
      const status = await backend('vpn_get_status');
      assert(status.ok && status.value.status === 'disconnected' && status.value.rx_bytes === 0 && status.value.tx_bytes === 0 && status.value.ip === null, `vpn_get_status: ${JSON.stringify(status.value)}`);
      const wg = await backend('wg_local_status');
      assert(wg.ok && !wg.value.interfaces.some((i) => i.interface === 'quenzo-vpn'), `the interface stayed: ${JSON.stringify(wg.value)}`);
      // The preset stays for the next time.
      assert((await page.locator('[data-testid="vpn-preset"][data-active="true"]').count()) === 1, 'the preset went with the tunnel');
      await shot('83-disconnected');
      await openBanner(first);
      assert((await banner.getAttribute('data-state')) === 'inactive', `the banner is ${await banner.getAttribute('data-state')}`);
    }, { needs: readyConnected });
  } finally {
    // Nothing of the tunnel outlives the suite.
    if (connected) await backend('vpn_stop').catch(() => undefined);
  }
}
