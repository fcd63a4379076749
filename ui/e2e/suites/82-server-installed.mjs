// A server already running on the host's PC, as a new host would take it
// over: A hosts a local Minecraft server party whose container runs on the
// test Docker engine, imports it in the RCON section ("Importer un serveur
// existant"), sees it detected and running with the ports of its
// server.properties, finds the console configured by itself, reads the
// container's output in the console's "Docker" tab and its folder in
// "Dossier"; when the container stops the panel says so, when it is gone the
// panel shows the inconsistent state with its diagnostic and the local state
// is purged. The "Mods" section searches the mod catalogue (answered by
// interception) and shows why an install needs SFTP; the "Carte" section
// shows the web map found in the host's Minecraft folder.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { challengeFields, closeToasts, openClientAs, openPartyByCode, sqlRunner, testWithShots } from '../support.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** The first image name the test engine answers offline. */
function testImage() {
  return readFileSync(join(root, 'scripts/lib/docker-images.txt'), 'utf8').split('\n').map((l) => l.trim()).find((l) => l && !l.startsWith('#'));
}

const docker = (...args) => execFileSync('docker', args, { encoding: 'utf8', env: process.env, stdio: ['ignore', 'pipe', 'pipe'] }).trim();

export default async function serverInstalled(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `Installé ${stamp.slice(-5)}`;
  const a = newAccount('82a');
  const container = `qzn82-${stamp}`;
  const COMMANDS = ['group_create', 'group_party_create', 'local_server_exec', 'party_rcon_config_get', 'party_rcon_config_set'];
  // The client's own data folder (where its local servers live) and home
  // (whose Minecraft folder holds a web-map mod).
  const work = mkdtempSync(join(tmpdir(), 'qzn-e2e-82-'));
  const home = join(work, 'home');
  const dataHome = join(work, 'data');
  mkdirSync(join(home, '.minecraft/mods'), { recursive: true });
  writeFileSync(join(home, '.minecraft/mods/dynmap-3.7.jar'), 'jar');
  let tab = null;
  let partyId = '';
  let dataDir = '';
  const engine = !!process.env.QZN_TEST_DOCKER_HOST;
  if (!engine) console.log('[e2e] 82-server-installed: no test Docker engine (QZN_TEST_DOCKER_HOST unset)');
  const ready = async () => engine && (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tab && partyId) && (await ready());
  const test = testWithShots(h, 'server-installed', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const section = (id) => tab.locator(`[data-testid="server-sections"] [role="tab"][data-section="${id}"]`);
  const panel = () => tab.locator('[data-testid="installed-panel"]');

  try {
    await test('A hosts a local Minecraft server party whose container runs, and imports it in the RCON section', async () => {
      const reg = await backend('auth_register', { email: a.email, pseudo: a.pseudo, password: a.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      const token = reg.value?.token ?? reg.value?.session?.token;
      const groupName = `Serveurs ${stamp} 82`;
      const group = await backend('group_create', { token, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      const party = await backend('group_party_create', {
        token, groupId, partyType: 'dedicated_local', title, gameSlug: 'minecraft', capacity: null, connectionInfo: '127.0.0.1:25565', description: null, visibility: 'group',
      });
      assert(party.ok, `group_party_create: ${party.error}`);
      const [id, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      partyId = id;
      // The server's data, in the party's folder of the client's data.
      dataDir = join(dataHome, 'com.quenzo.app/server', partyId, 'mc-data');
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, 'server.properties'), 'motd=Serveur 82\nserver-port=25566\nenable-rcon=true\nrcon.port=25576\nrcon.password=Rc0n-82\n');
      docker('run', '-d', '--name', container, '-v', `${dataDir}:/data`, testImage(), 'sh', '-c', 'echo "Serveur 82 pret"; exec busybox httpd -f -v -p 8080 -h /www');

      tab = await openClientAs(h, a, 'client-82a', { HOME: home, XDG_DATA_HOME: dataHome });
      await tab.route('https://api.modrinth.com/**', async (route) => {
        const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': '*', 'access-control-allow-methods': 'GET' };
        if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
        const hits = [{ project_id: 'P82', slug: 'lithium', title: 'Lithium 82', description: 'Optimisations du serveur', downloads: 1234, icon_url: null }];
        const versions = [{ files: [{ url: 'https://cdn.modrinth.test/lithium.jar', filename: 'lithium.jar', primary: true, size: 4096 }] }];
        return route.fulfill({ status: 200, headers: { ...cors, 'content-type': 'application/json' }, body: JSON.stringify(route.request().url().includes('/search') ? { hits } : versions) });
      });
      await tab.route('http://localhost:8123/**', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html><body><h1>Carte Dynmap 82</h1></body></html>' }));
      await openPartyByCode(tab, T, partyId, code);
      await tab.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: T });
      await section('rcon').click({ timeout: T });
      await panel().getByText('Importer un serveur existant').click({ timeout: T });
      await tab.selectOption('[data-testid="import-preset"]', 'mc-docker');
      await tab.fill('[data-testid="import-data-dir"]', dataDir);
      await tab.fill('[data-testid="import-container"]', '-v');
      await panel().getByRole('button', { name: 'Importer', exact: true }).click();
      await toast('Nom de conteneur invalide').waitFor({ timeout: T });
      assert((await tab.evaluate((pid) => localStorage.getItem(`qu3nzo:installState:${pid}`), partyId)) === null, 'an invalid import was kept');
      await closeToasts(tab);
      await tab.fill('[data-testid="import-container"]', container);
      await panel().getByRole('button', { name: 'Importer', exact: true }).click();
      await toast('Qu3nzo peut maintenant le piloter.').waitFor({ timeout: T });
      await closeToasts(tab);
    }, { needs: ready });

    await test('the panel detects the container running, reads server.properties and configures the console', async () => {
      await tab.waitForFunction(() => document.querySelector('[data-testid="installed-run"]')?.textContent === 'en marche', null, { timeout: T });
      assert((await tab.locator('[data-testid="installed-game-port"]').innerText()) === '25566', 'the game port is not the one of server.properties');
      assert((await tab.locator('[data-testid="installed-rcon-port"]').innerText()) === '25576', 'the RCON port is not the one of server.properties');
      // The panel saves the console configuration by itself (its toast may
      // already be gone: the import's toasts are closed above).
      let row = '';
      for (const until = Date.now() + T; Date.now() < until; await tab.waitForTimeout(250)) {
        row = sql(`SELECT game, host, port FROM party_rcon_configs WHERE party_id = ${partyId}`);
        if (row) break;
      }
      assert(row === 'minecraft\t127.0.0.1\t25576', `console configuration: ${row}`);
      const kept = await tab.evaluate((pid) => localStorage.getItem(`qu3nzo:installState:${pid}`), partyId);
      assert(kept.includes(container) && !kept.includes('Rc0n-82'), `install state: ${kept}`);
      await shot('82-installed-running');
      await closeToasts(tab);
    }, { needs: readyParty });

    await test('the console shows the container output, and "Dossier" the server folder', async () => {
      await tab.locator('[data-testid="rcon-console"] [role="tab"][data-tab="docker"]').click({ timeout: T });
      await tab.locator('[data-testid="log-viewer-docker"]').filter({ hasText: 'Serveur 82 pret' }).waitFor({ timeout: T });
      await shot('82-docker-logs');
      await section('folder').click();
      await tab.locator('[data-testid="folder-path"]').filter({ hasText: dataDir }).waitFor({ timeout: T });
      await tab.locator('[data-testid="folder-section"] [data-testid="fs-entries"] button[data-name="server.properties"]').waitFor({ timeout: T });
      await shot('82-folder');
    }, { needs: readyParty });

    await test('a stopped container reads "arrêté"; a removed one shows the inconsistent state, then the state is purged', async () => {
      docker('stop', '-t', '1', container);
      await section('rcon').click();
      await panel().getByRole('button', { name: 'Re-détecter' }).click({ timeout: T });
      // The detection done again, then the state read after it.
      await tab.waitForFunction(() => {
        const view = document.querySelector('[data-testid="installed-view"]');
        return view?.getAttribute('data-detection') === 'present' && view.getAttribute('data-run') === 'stopped' && document.querySelector('[data-testid="installed-run"]')?.textContent === 'arrêté';
      }, null, { timeout: T });
      docker('rm', '-f', container);
      await panel().getByRole('button', { name: 'Re-détecter' }).click();
      await tab.getByText('État incohérent — détection serveur retournée « absent »').waitFor({ timeout: T });
      const diag = await tab.locator('[data-testid="installed-inconsistent"] pre').innerText();
      assert(diag.includes(`inspect "${container}"`) && diag.includes('exit 1'), `diagnostic: ${diag}`);
      await shot('82-inconsistent');
      await tab.locator('[data-testid="installed-inconsistent"]').getByRole('button', { name: "Purger l'état local" }).click();
      await panel().getByText('Importer un serveur existant').waitFor({ timeout: T });
      assert((await tab.evaluate((pid) => localStorage.getItem(`qu3nzo:installState:${pid}`), partyId)) === null, 'the install state stayed');
      await section('folder').click();
      await tab.locator('[data-testid="folder-section"]').getByText('Aucun serveur installé via Qu3nzo').waitFor({ timeout: T });
    }, { needs: readyParty });

    await test('"Mods" searches the catalogue, and an install asks for SFTP; CurseForge asks for its key', async () => {
      await section('mods').click();
      await tab.fill('[data-testid="modrinth-query"]', 'lithium');
      await tab.locator('[data-testid="modrinth-hit"]').filter({ hasText: 'Lithium 82' }).waitFor({ timeout: T });
      // An error toast of the console's earlier attempts stays until closed and may cover the hit.
      await closeToasts(tab);
      await tab.locator('[data-testid="modrinth-hit"]').getByRole('button', { name: 'Installer' }).click();
      await toast("Configure d'abord ta connexion SFTP dans l'onglet FTP.").waitFor({ timeout: T });
      await shot('82-mods');
      await closeToasts(tab);
      await tab.locator('[data-mods-tab="curseforge"]').click();
      // No key is kept yet in the credential store: the panel asks for one.
      await tab.locator('[data-testid="curseforge-key"]').getByText('Clé API CurseForge requise').waitFor({ timeout: T });
      await tab.locator('[data-mods-tab="modrinth"]').click();
    }, { needs: readyParty });

    await test('"Carte" shows the web map found in the Minecraft folder', async () => {
      await section('map').click({ timeout: T });
      await tab.locator('[data-testid="map-section"]').getByText('Dynmap').waitFor({ timeout: T });
      const frame = tab.frameLocator('[data-testid="map-frame"]');
      await frame.getByText('Carte Dynmap 82').waitFor({ timeout: T });
      assert((await tab.getAttribute('[data-testid="map-frame"]', 'src')) === 'http://localhost:8123/', 'map address');
      await shot('82-map');
    }, { needs: async () => (await readyParty()) && (await hasCommand('server_map_detect_local')) });
  } finally {
    if (engine) {
      try {
        docker('rm', '-f', container);
      } catch {
        /* already gone */
      }
    }
    await tab?.close().catch(() => undefined);
    rmSync(work, { recursive: true, force: true });
  }
}
