// Installing a game server from a preset, as a new host would: A hosts a
// local Minecraft server party, opens "Install", sees this PC with Docker,
// installs the Minecraft container preset on the test engine ("Install
// terminée"), finds it running with its game port published, stops it and
// uninstalls it ("Désinstallation OK": container and data folder gone). Then A hosts a public server reached over SSH as an
// unprivileged account: the direct install stops at the privilege check
// (exit 13) and the page shows the root block.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, freePort, openClientAs, openPartyByCode, sqlRunner, testWithShots, waitUntil } from '../support.mjs';
import { startSftp } from '../servers.mjs';

const PAPER_VERSIONS = { project_id: 'paper', versions: ['1.20.4', '1.20.6', '1.21.1'] };

export default async function serverInstall(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('81a');
  const COMMANDS = ['group_create', 'group_party_create', 'local_server_exec', 'party_ssh_detect_os', 'party_ssh_exec', 'party_sftp_config_set'];
  const dockerHost = process.env.QZN_TEST_DOCKER_HOST;
  if (!dockerHost) console.log('[e2e] 81-server-install: no test Docker engine here, the container install is skipped');
  const container = `qzn81-mc-${stamp}`;
  const docker = (...args) => execFileSync('docker', args, { encoding: 'utf8', env: { ...process.env, DOCKER_HOST: dockerHost }, stdio: ['ignore', 'pipe', 'pipe'] }).trim();
  let token = null;
  let groupId = '';
  let tab = null;
  let sftp = null;
  let dataDir = '';
  let gamePort = 0;
  const remoteRoot = mkdtempSync(join(tmpdir(), 'qzn-e2e-81-'));
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyDocker = async () => !!dockerHost && (await ready());
  const readyInstalled = async () => !!(tab && dataDir) && (await readyDocker());
  const test = testWithShots(h, 'server-install', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const section = (id) => tab.locator(`[data-testid="server-sections"] [role="tab"][data-section="${id}"]`);
  const runState = () => tab.locator('[data-testid="install-run-state"]');

  async function signIn() {
    if (token) return;
    const reg = await backend('auth_register', { email: a.email, pseudo: a.pseudo, password: a.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    token = reg.value?.token ?? reg.value?.session?.token;
    const groupName = `Hébergement ${stamp}`;
    const group = await backend('group_create', { token, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(group.ok, `group_create: ${group.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    tab = await openClientAs(h, a, 'client-81a');
    // Version lists come from the public services: answered here.
    await tab.route('https://api.papermc.io/**', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(PAPER_VERSIONS) }));
  }

  // From a party already open, back to the list first.
  async function openParty(id, code) {
    const back = tab.locator('[data-testid="parties-pane"]:not([hidden]) .qzn-party-back');
    if (await back.count()) await back.first().click();
    await openPartyByCode(tab, T, id, code);
  }

  async function openInstall(partyType, title, connectionInfo) {
    const party = await backend('group_party_create', { token, groupId, partyType, title, gameSlug: 'minecraft', capacity: null, connectionInfo, description: null, visibility: 'group' });
    assert(party.ok, `group_party_create: ${party.error}`);
    const [id, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
    await openParty(id, code);
    await tab.locator('[data-testid="party-channel"][data-kind^="dedicated"]').first().click({ timeout: T });
    await section('install').click({ timeout: T });
    await tab.locator('[data-testid="install-panel"]').waitFor({ timeout: T });
    return id;
  }

  try {
    await test('A hosts a local Minecraft server and "Install" shows this PC with Docker', async () => {
      await signIn();
      await openInstall('dedicated_local', `Local ${stamp.slice(-5)}`, '127.0.0.1:25565');
      await tab.locator('[data-testid="install-docker"]').filter({ hasText: 'Présent' }).waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="install-os"]').getAttribute('data-family')) === 'linux', 'this PC is not seen as Linux');
      assert((await tab.locator('[data-testid="install-server-state"]').textContent()) === 'Non installé', 'a server is reported before any install');
      const offered = await tab.locator('[data-preset]').evaluateAll((els) => els.map((e) => e.dataset.preset));
      assert(JSON.stringify(offered) === JSON.stringify(['mc-windows-direct', 'mc-linux-direct', 'mc-docker']), `presets offered: ${offered}`);
    }, { needs: readyDocker });

    await test('A installs the Minecraft container preset and finds it running', async () => {
      await tab.click('[data-preset="mc-docker"]');
      const params = tab.locator('[data-testid="install-step-params"]');
      await params.waitFor({ timeout: T });
      // The container's server type lists "LATEST" first, then the flavour's versions, newest first.
      await params.locator('select[data-var="version"] option[value="1.21.1"]').waitFor({ state: 'attached', timeout: T });
      const versions = await params.locator('select[data-var="version"] option').evaluateAll((els) => els.map((e) => e.value));
      assert(versions[0] === 'LATEST' && versions[1] === '1.21.1', `version list: ${versions}`);
      // A semicolon in the server name stops the rendering: nothing can run.
      await params.locator('input[data-var="server_name"]').fill('Chez A; reboot');
      await params.getByText('« Nom du serveur » contient un caractère interdit').waitFor({ timeout: T });
      assert(await tab.locator('[data-testid="install-launch"]').isDisabled(), 'an invalid script could be launched');
      await params.locator('input[data-var="server_name"]').fill('Chez A');
      gamePort = await freePort();
      await params.locator('input[data-var="container_name"]').fill(container);
      await params.locator('input[data-var="port"]').fill(String(gamePort));
      await params.locator('input[data-var="rcon_port"]').fill(String(await freePort()));
      await params.locator('input[data-var="memory_max"]').fill('1G');
      await params.locator('input[data-var="rcon_password"]').fill('Rc0n-81');
      dataDir = await params.locator('input[data-var="data_dir"]').inputValue();
      assert(dataDir.endsWith('/server/qu3nzo/mc'), `the data folder is not under the app's server folder: ${dataDir}`);
      await tab.click('[data-testid="install-launch"]');
      await toast('Install terminée').waitFor({ timeout: budget(120000) });
      assert(docker('inspect', '-f', '{{.State.Running}}', container) === 'true', 'the container does not run');
      assert(docker('inspect', '-f', '{{(index (index .NetworkSettings.Ports "25565/tcp") 0).HostPort}}', container) === String(gamePort), 'the game port is not published');
      assert(existsSync(dataDir), 'the data folder was not created');
      await tab.locator('[data-testid="install-installed"]').waitFor({ timeout: T });
      await runState().filter({ hasText: 'en marche' }).waitFor({ timeout: budget(30000) });
      const state = JSON.parse((await tab.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('qu3nzo:installState:'))?.[1] ?? 'null')) ?? 'null');
      assert(state?.presetId === 'mc-docker' && state.vars.container_name === container && state.vars.skip_system_install === 'true', `install state: ${JSON.stringify(state)}`);
      await tab.locator('[data-testid="install-resources"][data-scope="container"]').waitFor({ timeout: budget(30000) });
      await shot('81-installed-running');
      await closeToasts(tab);
    }, { needs: readyDocker });

    await test('A stops the server, then uninstalls it: container and data folder are gone', async () => {
      await tab.click('[data-testid="install-stop"]');
      await toast('Arrêt OK').waitFor({ timeout: budget(90000) });
      await runState().filter({ hasText: 'arrêté' }).waitFor({ timeout: budget(30000) });
      assert(docker('inspect', '-f', '{{.State.Running}}', container) === 'false', 'the container still runs');
      await closeToasts(tab);
      await tab.click('[data-testid="install-uninstall"]');
      await toast('Désinstallation OK').waitFor({ timeout: budget(120000) });
      let gone = false;
      try {
        docker('inspect', container);
      } catch {
        gone = true;
      }
      assert(gone, 'the container is still there');
      assert(!existsSync(dataDir), 'the data folder is still there');
      await tab.locator('[data-testid="install-installed"]').waitFor({ state: 'detached', timeout: T });
      assert((await tab.locator('[data-testid="install-server-state"]').textContent()) === 'Non installé', 'the install state was kept');
      await shot('81-uninstalled');
      await closeToasts(tab);
    }, { needs: readyInstalled });

    await test('A public server over SSH as an unprivileged account stops at the privilege check and shows the root block', async () => {
      await signIn();
      sftp = await startSftp({ root: remoteRoot, user: 'gamer', password: 'S3cret-81', runAs: { uid: 65534, gid: 65534 } });
      const title = `Distant ${stamp.slice(-5)}`;
      const party = await backend('group_party_create', { token, groupId, partyType: 'dedicated', title, gameSlug: 'minecraft', capacity: null, connectionInfo: `127.0.0.1:${sftp.port}`, description: null, visibility: 'group' });
      assert(party.ok, `group_party_create: ${party.error}`);
      const [id, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      const saved = await backend('party_sftp_config_set', { token, partyId: Number(id), protocol: 'sftp', host: '127.0.0.1', port: sftp.port, username: 'gamer', basePath: remoteRoot, password: sftp.password });
      assert(saved.ok, `party_sftp_config_set: ${saved.error}`);
      await openParty(id, code);
      await tab.locator('[data-testid="party-channel"][data-kind^="dedicated"]').first().click({ timeout: T });
      await section('install').click({ timeout: T });
      await tab.locator('[data-testid="install-os"][data-family="linux"]').waitFor({ timeout: T });
      await tab.click('[data-preset="mc-linux-direct"]');
      const params = tab.locator('[data-testid="install-step-params"]');
      // The form takes the preset's values for this target once it shows: a
      // slow machine shows it a moment before.
      const dirInput = params.locator('input[data-var="install_dir"]');
      await waitUntil(h, 'the install folder', async () => (await dirInput.inputValue()) !== '', T);
      const installDir = await dirInput.inputValue();
      assert(installDir === `${remoteRoot}/minecraft`, `install folder not under the SFTP base: ${installDir}`);
      await params.locator('input[data-var="rcon_password"]').fill('Rc0n-81');
      await tab.click('[data-testid="install-launch"]');
      await toast('Install retournée avec exit code 13').waitFor({ timeout: budget(60000) });
      const block = tab.locator('[data-testid="install-root-block"]');
      await block.waitFor({ timeout: T });
      const text = await block.textContent();
      assert(text.includes(`mkdir -p "${remoteRoot}/minecraft"`) && text.includes('chown'), `root block: ${text}`);
      assert((await tab.locator('[data-testid="install-result"]').textContent()).includes('Droits root requis'), 'the script output is not shown');
      assert(!existsSync(join(remoteRoot, 'minecraft')), 'the install went on without root');
      await shot('81-remote-root-block');
      await closeToasts(tab);
    }, { needs: ready });
  } finally {
    if (dockerHost) {
      try {
        docker('rm', '-f', container);
      } catch {
        /* already removed */
      }
    }
    await tab?.close().catch(() => undefined);
    await sftp?.stop().catch(() => undefined);
    rmSync(remoteRoot, { recursive: true, force: true });
  }
}
