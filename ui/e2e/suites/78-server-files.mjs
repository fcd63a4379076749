// The server's files as a new host would reach them: A hosts a public game
// server party, saves its SFTP account in the "FTP" section, opens
// server.properties in the browser, edits and saves it (the overwrite is
// confirmed), finds the new text in the loopback server's file, pins the
// file with "Ajouter à Configuration" and finds it opened in the
// "Configuration" section.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { challengeFields, closeToasts, openClientAs, openPartyByCode, sqlRunner, testWithShots } from '../support.mjs';
import { startSftp } from '../servers.mjs';

export default async function serverFiles(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `Fichiers ${stamp.slice(-5)}`;
  const a = newAccount('78a');
  const COMMANDS = ['group_create', 'group_party_create', 'party_sftp_config_get', 'party_sftp_config_set', 'party_sftp_list_dir', 'party_sftp_read_file', 'party_sftp_write_file'];
  const root = mkdtempSync(join(tmpdir(), 'qzn-e2e-78-'));
  mkdirSync(join(root, 'srv/world'), { recursive: true });
  const propsFile = join(root, 'srv/server.properties');
  writeFileSync(propsFile, 'motd=Bienvenue\r\npvp=true\r\nmax-players=20\r\n');
  writeFileSync(join(root, 'srv/world/level.dat'), 'x');
  let sftp = null;
  let tab = null;
  let partyId = '';
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tab && partyId && sftp) && (await ready());
  const test = testWithShots(h, 'server-files', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const section = (id) => tab.locator(`[data-testid="server-sections"] [role="tab"][data-section="${id}"]`);

  try {
    await test('A hosts a public server party and opens its "FTP" section', async () => {
      sftp = await startSftp({ root, user: 'gamer', password: 'S3cret-78' });
      const reg = await backend('auth_register', { email: a.email, pseudo: a.pseudo, password: a.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      const token = reg.value?.token ?? reg.value?.session?.token;
      const groupName = `Serveurs ${stamp}`;
      const group = await backend('group_create', { token, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      const party = await backend('group_party_create', {
        token, groupId, partyType: 'dedicated', title, gameSlug: 'paper', capacity: null, connectionInfo: '127.0.0.1:25565', description: null, visibility: 'group',
      });
      assert(party.ok, `group_party_create: ${party.error}`);
      const [id, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      partyId = id;
      tab = await openClientAs(h, a, 'client-78a');
      await openPartyByCode(tab, T, partyId, code);
      await tab.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: T });
      await section('ftp').click({ timeout: T });
      await tab.locator('[data-testid="sftp-config"]').waitFor({ timeout: T });
      // The host comes from the party's address until a configuration is saved.
      assert((await tab.inputValue('[data-testid="sftp-host"]')) === '127.0.0.1', 'the host was not taken from the party address');
      await tab.getByText('Connexion SFTP requise').waitFor({ timeout: T });
    }, { needs: ready });

    await test('A saves the SFTP account and the browser lists the base folder', async () => {
      await tab.fill('[data-testid="sftp-port"]', String(sftp.port));
      await tab.fill('[data-testid="sftp-user"]', 'gamer');
      await tab.fill('[data-testid="sftp-base"]', '/srv/../etc');
      await tab.fill('[data-testid="sftp-password"]', sftp.password);
      await tab.click('[data-testid="sftp-save"]');
      await tab.getByText("Le chemin ne peut pas contenir '..'.").first().waitFor({ timeout: T });
      assert(sql(`SELECT COUNT(*) FROM party_sftp_configs WHERE party_id = ${partyId}`) === '0', 'an invalid configuration was stored');
      await closeToasts(tab);
      await tab.fill('[data-testid="sftp-base"]', '/srv');
      await tab.click('[data-testid="sftp-save"]');
      await toast('Configuration FTP enregistrée').waitFor({ timeout: T });
      const row = sql(`SELECT protocol, host, port, username, base_path FROM party_sftp_configs WHERE party_id = ${partyId}`);
      assert(row === `sftp\t127.0.0.1\t${sftp.port}\tgamer\t/srv`, `stored configuration: ${row}`);
      const cached = await tab.evaluate((id) => localStorage.getItem(`qu3nzo:sftpCfg:${id}`), partyId);
      assert(cached && !cached.includes(sftp.password), `the cache holds the password or nothing: ${cached}`);
      const entries = tab.locator('[data-testid="fs-entries"] button');
      await entries.filter({ hasText: 'server.properties' }).waitFor({ timeout: T });
      const names = await entries.evaluateAll((els) => els.map((e) => e.dataset.name));
      assert(JSON.stringify(names) === JSON.stringify(['world', 'server.properties']), `listing: ${names}`);
      await shot('78-ftp-browser');
      await closeToasts(tab);
    }, { needs: readyParty });

    await test('A edits server.properties, confirms the overwrite and the server holds the new text', async () => {
      await tab.locator('[data-testid="fs-entries"] button[data-name="server.properties"]').click();
      await tab.locator('[data-testid="fs-view"] .hl-key').first().waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="fs-save"]').isDisabled()), 'Save is offered without a change');
      await tab.click('[data-testid="fs-mode"]');
      const area = tab.locator('[data-testid="fs-textarea"]');
      assert((await area.inputValue()) === 'motd=Bienvenue\npvp=true\nmax-players=20\n', 'line endings were not turned into LF');
      await area.fill('motd=Soirée Qu3nzo\npvp=false\nmax-players=20\n');
      await tab.locator('[data-testid="fs-changed"]').waitFor({ timeout: T });
      await tab.getByText('Modifications non sauvegardées').waitFor({ timeout: T });
      // The tab accepts the "Écraser …" confirmation.
      await tab.click('[data-testid="fs-save"]');
      await toast('Fichier sauvegardé').waitFor({ timeout: T });
      assert(readFileSync(propsFile, 'utf8') === 'motd=Soirée Qu3nzo\npvp=false\nmax-players=20\n', `file on the server: ${readFileSync(propsFile, 'utf8')}`);
      await tab.locator('[data-testid="fs-changed"]').waitFor({ state: 'detached', timeout: T });
      await shot('78-file-saved');
      await closeToasts(tab);
    }, { needs: readyParty });

    await test('A pins the file and finds it opened in "Configuration"', async () => {
      await tab.click('[data-testid="fs-pin"]');
      await toast('Ajouté à Configuration').waitFor({ timeout: T });
      await tab.click('[data-testid="fs-pin"]');
      const pinned = await tab.evaluate((id) => localStorage.getItem(`qu3nzo:configFiles:${id}`), partyId);
      assert(pinned === JSON.stringify(['/srv/server.properties']), `pinned files: ${pinned}`);
      await closeToasts(tab);
      await section('config').click();
      const list = tab.locator('[data-testid="config-files"] button');
      await list.first().waitFor({ timeout: T });
      const paths = await list.evaluateAll((els) => els.map((e) => e.dataset.path));
      assert(JSON.stringify(paths) === JSON.stringify(['/srv/server.properties']), `configuration files: ${paths}`);
      await tab.locator('[data-testid="config-section"] [data-testid="fs-view"]').filter({ hasText: 'Soirée Qu3nzo' }).waitFor({ timeout: T });
      await shot('78-configuration');
      await closeToasts(tab);
    }, { needs: readyParty });
  } finally {
    await tab?.close().catch(() => undefined);
    await sftp?.stop().catch(() => undefined);
    rmSync(root, { recursive: true, force: true });
  }
}
