// The server console as new users would meet it: host A creates a public
// dedicated party whose game server is a loopback Source RCON server, opens
// its "serveur" channel, configures RCON there, sees "RCON connectée" and
// gets "status" answered in the console; the party browser row reads
// "En ligne". B, a party admin holding "Gérer serveur", points the
// configuration at another host: the password saved for the first one is not
// sent there, and A's console, reopened, asks for the password again.
import { budget, closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';
import { startFakeRcon } from '../servers.mjs';

export default async function serverConsole(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts, dbUrl, page } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `Console ${stamp.slice(-5)}`;
  const a = newAccount('sca');
  const b = newAccount('scb');
  const PASSWORD = `rcon-${stamp}`;
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_join', 'party_role_create', 'party_role_assign', 'party_rcon_config_get',
    'party_rcon_config_set', 'rcon_connect', 'rcon_send', 'rcon_disconnect'];
  let tabA = null;
  let tabB = null;
  let fake = null;
  let partyId = '';
  let code = '';
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tabA && partyId && fake) && (await ready());
  const test = testWithShots(h, 'server-console', () => ({ a: tabA, b: tabB }));
  const shot = (tab, name) => tab.screenshot({ path: `${artifacts}/${name}.png` });
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();

  /** Opens the party on `tab` from the browser, then its server channel. */
  const openServerChannel = async (tab) => {
    await tab.bringToFront();
    await closeToasts(tab);
    const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
    if ((await pane.count()) === 0 || (await pane.locator('[data-testid="parties-screen"]').count()) === 0) {
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="servers"]');
    }
    const back = pane.locator('.qzn-party-back');
    if ((await back.count()) > 0) await back.click();
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    await pane.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: budget(6000) + T });
    await pane.locator('[data-testid="server-sections"]').waitFor({ timeout: T });
    return pane;
  };

  await test('A creates a dedicated party on a loopback game server, B joins it as a server admin', async () => {
    fake = await startFakeRcon({
      password: PASSWORD,
      answers: { status: 'hostname: Fake 76\nversion : 1.0.0\nmap     : de_dust2\nplayers : 1 humans, 0 bots (16 max)\n#      2 "Alice"   STEAM_1:0:1 00:10' },
    });
    const ra = await registerByCommand(h, sql, a);
    const rb = await registerByCommand(h, sql, b);
    const tokens = { a: ra.token, b: rb.token };
    const ids = { a: ra.id, b: rb.id };
    const group = await backend('group_create', { token: tokens.a, name: `Serveurs ${stamp}`, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(group.ok, `group_create: ${group.error}`);
    const groupId = sql(`SELECT id FROM \`groups\` WHERE name = 'Serveurs ${stamp}'`);
    const party = await backend('group_party_create', {
      token: tokens.a, groupId, partyType: 'dedicated', title, gameSlug: 'cs2', capacity: null, connectionInfo: `127.0.0.1:${fake.port}`, description: null, visibility: 'public',
    });
    assert(party.ok, `group_party_create: ${party.error}`);
    [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
    const joined = await backend('group_party_join', { token: tokens.b, partyId: Number(partyId) });
    assert(joined.ok, `group_party_join: ${joined.error}`);
    const role = await backend('party_role_create', { token: tokens.a, partyId: Number(partyId), name: 'Serveur', color: '#22c55e', permissions: 3 | 64, emoji: null });
    assert(role.ok, `party_role_create: ${role.error}`);
    const roleId = sql(`SELECT id FROM party_roles WHERE party_id = ${partyId} AND name = 'Serveur'`);
    const given = await backend('party_role_assign', { token: tokens.a, roleId: Number(roleId), targetUserId: Number(ids.b) });
    assert(given.ok, `party_role_assign: ${given.error}`);
    sql(`UPDATE group_parties SET admin_user_ids = '${ids.b}' WHERE id = ${partyId}`);
    tabA = await openClientAs(h, a, 'client-sca');
  }, { needs: ready });

  await test('A configures RCON in the server channel and the console answers "status"', async () => {
    const pane = await openServerChannel(tabA);
    const sections = pane.locator('[data-testid="server-sections"]');
    await sections.locator('[role="tab"][data-section="rcon"][aria-selected="true"]').waitFor({ timeout: T });
    const config = pane.locator('[data-testid="rcon-config"]');
    // The form starts from the party's connection text.
    assert((await config.locator('[data-testid="rcon-host"]').inputValue()) === '127.0.0.1', 'the host was not taken from the connection text');
    assert((await config.locator('[data-testid="rcon-port"]').inputValue()) === String(fake.port), 'the port was not taken from the connection text');
    await config.locator('[data-testid="rcon-password"]').fill(PASSWORD);
    await config.locator('[data-testid="rcon-save"]').click();
    await toast(tabA, 'Configuration RCON enregistrée').waitFor({ timeout: T });
    await pane.locator('[data-testid="rcon-status"]').filter({ hasText: 'RCON connectée' }).waitFor({ timeout: budget(10000) + T });
    assert(!(await tabA.evaluate((k) => localStorage.getItem(k) ?? '', `qu3nzo:rconCfg:${partyId}`)).includes(PASSWORD), 'the password reached the local cache');
    assert(sql(`SELECT COUNT(*) FROM party_rcon_configs WHERE party_id = ${partyId}`) === '1', 'no configuration row');
    await pane.locator('[data-testid="rcon-input"]').fill('status');
    await pane.locator('[data-testid="rcon-input"]').press('Enter');
    const lines = pane.locator('[data-testid="rcon-lines"]');
    await lines.getByText('hostname: Fake 76').waitFor({ timeout: T });
    await lines.getByText('> status').waitFor({ timeout: T });
    assert(fake.commands.includes('status'), `the server did not receive "status": ${fake.commands}`);
    assert(fake.passwords.includes(PASSWORD), 'the server never saw the password');
    await pane.locator('[data-testid="rcon-players"]').click();
    await tabA.locator('[data-testid="rcon-player-names"]').getByText('Alice').waitFor({ timeout: T });
    await shot(tabA, '76-console-status');
    await tabA.keyboard.press('Escape');
    await closeToasts(tabA);
  }, { needs: readyParty });

  await test('the party browser row reads "En ligne" after its probe', async () => {
    const pane = tabA.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator('.qzn-party-back').click();
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    const state = pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"] [data-testid="party-server-state"]`);
    await state.filter({ hasText: 'En ligne' }).waitFor({ timeout: budget(15000) + T });
    await shot(tabA, '76-browser-online');
  }, { needs: readyParty });

  await test('B changes the host: the password stays with the first server and A is asked for it again', async () => {
    tabB = await openClientAs(h, b, 'client-scb');
    const pane = await openServerChannel(tabB);
    const config = pane.locator('[data-testid="rcon-config"]');
    await config.getByRole('button', { name: 'Mettre à jour' }).waitFor({ timeout: T });
    await config.locator('[data-testid="rcon-host"]').fill('localhost');
    await config.getByRole('button', { name: 'Mettre à jour' }).click();
    await toast(tabB, 'Configuration RCON enregistrée').waitFor({ timeout: T });
    await pane.locator('[data-testid="rcon-config"]').getByText('Mot de passe RCON', { exact: true }).waitFor({ timeout: T });
    assert(sql(`SELECT host FROM party_rcon_configs WHERE party_id = ${partyId}`) === 'localhost', 'the host was not saved');
    await shot(tabB, '76-b-changed-host');
    await closeToasts(tabB);
    const seen = fake.passwords.length;

    const paneA = await openServerChannel(tabA);
    const consoleA = paneA.locator('[data-testid="rcon-console"]');
    await paneA.locator('[data-testid="rcon-config"]').getByText('Mot de passe RCON', { exact: true }).waitFor({ timeout: T });
    await consoleA.getByRole('tab', { name: 'RCON', exact: true }).click();
    await consoleA.getByText('Aucun mot de passe RCON enregistré.').waitFor({ timeout: T });
    // A's view reads the configuration again on its own round.
    await waitUntil(h, 'A still sees the old host', async () => (await paneA.locator('[data-testid="rcon-host"]').inputValue().catch(() => '')) === 'localhost', T);
    await tabA.waitForTimeout(1500);
    assert(fake.passwords.length === seen, `a password was sent after the host changed (${fake.passwords.length - seen})`);
    await shot(tabA, '76-a-asked-again');
    await closeToasts(tabA);
  }, { needs: async () => (await readyParty()) && (await hasCommand('party_rcon_config_set')) });

  await tabB?.close().catch(() => undefined);
  await tabA?.close().catch(() => undefined);
  await fake?.stop().catch(() => undefined);
}
