// The Docker screens as a new self-hoster would use them, against the test
// engine: "Serveurs de jeu" shows Docker present and running; the image
// library deploys "minecraft-java" through the wizard (the host port mapped
// onto the test image's web port) and the container shows UP with its logs
// and answers on its port; it is stopped and started again; a snapshot of it
// is exported to a tar archive, the image removed and the archive imported
// back; discovery lists the server under "Mes serveurs annoncés".
import { execFileSync } from 'node:child_process';
import { existsSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { challengeFields, closeToasts, freePort, openClientAs, testWithShots } from '../support.mjs';

const docker = (...args) => execFileSync('docker', args, { encoding: 'utf8', env: { ...process.env, DOCKER_HOST: process.env.QZN_TEST_DOCKER_HOST }, stdio: ['ignore', 'pipe', 'pipe'] }).trim();
const dockerQuiet = (...args) => {
  try {
    return docker(...args);
  } catch {
    return null;
  }
};
/** A GET of a port published inside the test engine's network namespace,
 *  retried while the server inside the fresh container comes up. */
async function fetchInEngineNs(port, T) {
  const until = Date.now() + T;
  for (;;) {
    try {
      return execFileSync('nsenter', [`--net=/run/netns/${process.env.QZN_TEST_DOCKER_NS}`, 'curl', '-sf', '--max-time', '5', `http://127.0.0.1:${port}/`], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      if (Date.now() > until) throw e;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

export default async function dockerScreens(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dataDir } = h;
  const stamp = Date.now().toString(36);
  const a = newAccount('80a');
  const name = `qu3nzo-mc-80${stamp}`;
  const snapImage = `qzn-e2e80-snap-${stamp}`;
  const snapRef = `${snapImage}:v1`;
  const COMMANDS = ['docker_status', 'docker_info', 'docker_list_containers', 'docker_list_images', 'docker_run', 'docker_logs', 'docker_stop', 'docker_start', 'docker_commit', 'docker_save_image', 'docker_load_image'];
  let tab = null;
  let hostPort = 0;
  let deployed = false;
  const ready = async () => !!process.env.QZN_TEST_DOCKER_HOST && (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyTab = async () => !!tab && (await ready());
  const readyDeployed = async () => deployed && (await readyTab());
  const readyDiscovery = async () => (await readyDeployed()) && (await hasCommand('docker_announce_servers')) && (await hasCommand('docker_discover_servers'));
  const test = testWithShots(h, 'docker-screens', () => ({ a: tab }));
  const shot = (file) => tab.screenshot({ path: join(artifacts, `${file}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const row = () => tab.locator(`[data-testid="docker-container"][data-name="${name}"]`);
  const openView = async (view) => {
    await tab.locator(`.qzn-dk-nav [data-view="${view}"]`).first().click({ timeout: T });
  };
  if (!process.env.QZN_TEST_DOCKER_HOST) console.log('[e2e] 80-docker-screens: no test Docker engine (QZN_TEST_DOCKER_HOST unset)');

  try {
    await test('"Serveurs de jeu" shows Docker present and its daemon running', async () => {
      const reg = await backend('auth_register', { email: a.email, pseudo: a.pseudo, password: a.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      tab = await openClientAs(h, a, 'client-80a');
      await tab.keyboard.press('Control+Comma');
      await tab.click('[data-section="gameservers"]');
      const section = tab.locator('[data-testid="gameservers-settings"]');
      await section.waitFor({ timeout: T });
      assert((await section.getAttribute('data-installed')) === 'true', 'Docker is not seen as installed');
      assert((await section.getAttribute('data-running')) === 'true', 'the daemon is not seen as running');
      await tab.locator('[data-testid="gameservers-servers"]').getByText('démon UP').waitFor({ timeout: T });
      await shot('80-settings-game-servers');
    }, { needs: ready });

    await test('the library deploys "minecraft-java" through the wizard; the container is UP, has logs and answers', async () => {
      await openView('dockerimages');
      const card = tab.locator('[data-testid="docker-image-card"][data-id="minecraft-java"]');
      await card.locator('[data-action="pull"]').filter({ hasText: 'Image présente' }).waitFor({ timeout: T });
      await card.locator('[data-action="deploy"]').click();
      const wizard = tab.locator('[data-testid="docker-wizard"]');
      await wizard.waitFor({ timeout: T });
      assert((await tab.inputValue('[data-testid="docker-wizard-name"]')) === 'qu3nzo-minecraft-java', 'default container name');
      await tab.fill('[data-testid="docker-wizard-name"]', ' -bad');
      await tab.getByText('Caractères autorisés : lettres, chiffres, _ . -').waitFor({ timeout: T });
      await tab.fill('[data-testid="docker-wizard-name"]', name);
      await tab.click('[data-testid="docker-wizard-next"]');
      await tab.click('[data-testid="docker-wizard-next"]');
      // The test image serves on 8080: map a free host port onto it.
      hostPort = await freePort();
      await tab.getByLabel('Port host').fill(String(hostPort));
      await tab.getByLabel('Port container').fill('8080');
      await tab.click('[data-testid="docker-wizard-next"]');
      assert((await tab.locator('[data-testid="docker-wizard-step"]').textContent()) === 'Étape 4 / 4', 'the wizard is not at its last step');
      await tab.click('[data-testid="docker-wizard-launch"]');
      await toast(`${name} déployé`).waitFor({ timeout: T });
      deployed = true;
      await tab.locator('[data-testid="docker-hub"]').waitFor({ timeout: T });
      await row().and(tab.locator('[data-state="running"]')).waitFor({ timeout: T });
      assert((await row().textContent()).includes(`${hostPort}->8080/tcp`), 'the published port is not listed');
      assert((await fetchInEngineNs(hostPort, T)).includes('qu3nzo test server'), 'the container does not answer on its port');
      await closeToasts(tab);
      await row().locator('[data-action="logs"]').click();
      await tab.getByText(`Logs · ${name}`).waitFor({ timeout: T });
      await tab.locator('[data-testid="docker-logs"]').waitFor({ timeout: T });
      await shot('80-container-logs');
      await tab.keyboard.press('Escape');
      await tab.locator('[data-testid="docker-logs"]').waitFor({ state: 'detached', timeout: T });
      await shot('80-containers');
    }, { needs: readyTab });

    await test('the container is stopped, then started again', async () => {
      await tab.check('[data-testid="docker-show-all"]');
      await row().locator('[data-action="stop"]').click();
      await row().and(tab.locator('[data-state="exited"]')).waitFor({ timeout: T });
      assert(dockerQuiet('inspect', '--format', '{{.State.Status}}', name) === 'exited', 'docker does not see it stopped');
      await row().locator('[data-action="start"]').click();
      await row().and(tab.locator('[data-state="running"]')).waitFor({ timeout: T });
      assert(dockerQuiet('inspect', '--format', '{{.State.Status}}', name) === 'running', 'docker does not see it running');
    }, { needs: readyDeployed });

    await test('a snapshot is exported to a tar archive and imported back', async () => {
      await openView('dockerbackups');
      await tab.locator('[data-testid="docker-backups"]').waitFor({ timeout: T });
      const source = tab.locator('[data-testid="docker-snapshots"] [data-testid="docker-snapshot-source"]');
      await source.locator("option", { hasText: name }).waitFor({ state: 'attached', timeout: T });
      await source.selectOption({ label: name });
      await tab.fill('[data-testid="docker-snapshot-image"]', snapImage);
      await tab.fill('[data-testid="docker-snapshot-tag"]', 'v1');
      await tab.click('[data-testid="docker-snapshot-create"]');
      await toast('Snapshot créé').waitFor({ timeout: T });
      const snap = tab.locator(`[data-testid="docker-snapshot"][data-ref="${snapRef}"]`);
      await snap.waitFor({ timeout: T });
      assert((await snap.locator('[data-testid="docker-snapshot-path"]').inputValue()) === `${snapImage}_v1.tar`, 'default archive name');
      // This client has no window: "Parcourir…" says the dialog cannot open
      // and what to type instead, and leaves the name as it was.
      await snap.getByRole('button', { name: 'Parcourir…' }).click();
      await toast('Boîte de dialogue indisponible').waitFor({ timeout: T });
      assert((await snap.locator('[data-testid="docker-snapshot-path"]').inputValue()) === `${snapImage}_v1.tar`, 'the name changed');
      await closeToasts(tab);
      // The shown name is written in the exports folder, which the toast names.
      const archive = join(dataDir, 'exports', `${snapImage}_v1.tar`);
      await snap.locator('[data-action="export"]').click();
      await toast('Image exportée').waitFor({ timeout: T });
      await toast(archive).waitFor({ timeout: T });
      assert(existsSync(archive) && statSync(archive).size > 0, 'no archive was written');
      await closeToasts(tab);
      docker('image', 'rm', snapRef);
      assert(dockerQuiet('image', 'inspect', snapRef) === null, 'the snapshot image is still there');
      await tab.fill('[data-testid="docker-import-path"]', archive);
      // The tab accepts the "Confirmer le restore" question.
      await tab.click('[data-testid="docker-import-run"]');
      await toast('Image importée').waitFor({ timeout: T });
      assert(dockerQuiet('image', 'inspect', snapRef) !== null, 'the archive did not bring the image back');
      await shot('80-backups');
      await closeToasts(tab);
    }, { needs: readyDeployed });

    await test('discovery lists the server under "Mes serveurs annoncés"', async () => {
      await openView('dockerdiscovery');
      const mine = tab.locator(`[data-testid="docker-announced"] [data-testid="docker-discovered"][data-name="${name}"]`);
      await mine.waitFor({ timeout: T });
      assert((await mine.locator('[data-testid="docker-discovered-address"]').textContent()) === `localhost:${hostPort}/tcp`, 'announced address');
      await tab.getByText("Aucun serveur d'ami").waitFor({ timeout: T });
      await shot('80-discovery');
      await closeToasts(tab);
    }, { needs: readyDiscovery });
  } finally {
    if (process.env.QZN_TEST_DOCKER_HOST) {
      dockerQuiet('rm', '-f', name);
      dockerQuiet('image', 'rm', snapRef);
    }
    await tab?.close().catch(() => undefined);
    rmSync(join(dataDir, 'exports', `${snapImage}_v1.tar`), { force: true });
  }
}
