// The live ETLegacy match as a new host would follow it: A hosts a dedicated
// ETLegacy party whose console answers on a loopback Quake-style RCON server
// and whose files sit on the loopback SFTP server, opens the party's server
// channel, then "Match en direct": the map and roster come from `status`,
// and a kill appended to legacy/games_mp.log shows in the kill feed and the
// match table.
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startFakeQuake, startSftp } from '../servers.mjs';
import { closeToasts, openClientAs, openPartyServer, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

const STATUS = [
  'map: oasis',
  'num score ping name            lastmsg address               qport rate',
  '--- ----- ---- --------------- ------- --------------------- ----- -----',
  '  0    10   40 ^1Alice              0 127.0.0.1:27961        1111 25000',
  '  1     2   55 Bob                  0 127.0.0.1:27962        2222 25000',
].join('\n');

export default async function serverLive(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `ET live ${stamp.slice(-5)}`;
  const a = newAccount('79a');
  const COMMANDS = ['group_create', 'group_party_create', 'party_channels_list', 'party_rcon_config_set', 'party_rcon_config_get', 'rcon_connect', 'rcon_send',
    'party_sftp_config_set', 'party_sftp_config_get', 'party_sftp_tail_file'];
  let tab = null;
  let partyId = '';
  let quake = null;
  let sftp = null;
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tab && partyId) && (await ready());
  const test = testWithShots(h, 'server-live', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const logFile = () => join(sftp.root, 'legacy', 'games_mp.log');

  await test('A hosts a dedicated ETLegacy party with its console and files configured', async () => {
    quake = await startFakeQuake({ password: 'rcon-79', answers: { status: STATUS } });
    sftp = await startSftp({ user: 'et79', password: 'sftp-79' });
    mkdirSync(join(sftp.root, 'legacy'), { recursive: true });
    // The follower starts at the end of the log and skips its first line.
    writeFileSync(logFile(), [
      '  0:00 InitGame: \\g_gametype\\5\\mapname\\oasis',
      '  0:01 ClientUserinfoChanged: 0 n\\^1Alice\\t\\1\\c\\0',
      '  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\\c\\0',
      '',
    ].join('\n'));

    const { token } = await registerByCommand(h, sql, a);
    const group = await backend('group_create', { token, name: `ET ${stamp}`, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(group.ok, `group_create: ${group.error}`);
    const groupId = sql(`SELECT id FROM \`groups\` WHERE name = 'ET ${stamp}'`);
    const party = await backend('group_party_create', {
      token, groupId, partyType: 'dedicated', title, gameSlug: 'etlegacy', capacity: null, connectionInfo: `127.0.0.1:${quake.port}`, description: null, visibility: 'group',
    });
    assert(party.ok, `group_party_create: ${party.error}`);
    partyId = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
    const rcon = await backend('party_rcon_config_set', { token, partyId: Number(partyId), game: 'etlegacy', host: '127.0.0.1', port: quake.port, password: 'rcon-79' });
    assert(rcon.ok && rcon.value?.has_password === true, `party_rcon_config_set: ${rcon.error ?? JSON.stringify(rcon.value)}`);
    const files = await backend('party_sftp_config_set', {
      token, partyId: Number(partyId), protocol: 'sftp', host: '127.0.0.1', port: sftp.port, username: sftp.user, basePath: '/', password: sftp.password,
    });
    assert(files.ok, `party_sftp_config_set: ${files.error}`);

    tab = await openClientAs(h, a, 'client-79a');
    const screen = await openPartyServer(tab, T, partyId);
    // The RCON tab reads the console configuration and hands it to the other sections.
    await screen.locator('[data-testid="server-sections"] [role="tab"][data-section="rcon"][aria-selected="true"]').waitFor({ timeout: T });
    await screen.getByText('RCON connectée').first().waitFor({ timeout: 3 * T });
    await shot('79-console-ready');
  }, { needs: ready });

  await test('"Match en direct" shows the map and roster, then a kill appended to the log', async () => {
    const sections = tab.locator('[data-testid="server-sections"]');
    await sections.locator('[role="tab"][data-section="live"]').click();
    const live = sections.locator('[data-testid="live-match"]');
    await live.waitFor({ timeout: T });
    await live.locator('[data-testid="live-map"]', { hasText: 'oasis' }).waitFor({ timeout: 3 * T });
    const roster = live.locator('[data-testid="live-roster"]');
    await roster.getByText('Alice').waitFor({ timeout: T });
    await roster.getByText('Axis').waitFor({ timeout: 3 * T });
    assert(quake.commands.includes('status'), `the server was not asked "status": ${quake.commands.join(' | ')}`);
    assert(quake.passwords.every((p) => p === 'rcon-79'), 'a wrong RCON password reached the server');

    appendFileSync(logFile(), '  0:42 Kill: 0 1 8: ^1Alice killed Bob by MOD_MP40\n');
    const feed = live.locator('[data-testid="live-feed"]');
    await feed.getByText('Alice', { exact: true }).waitFor({ timeout: 4 * T });
    const text = await feed.textContent();
    assert(text.includes('Alice a tué Bob') && text.includes('Mp40'), `kill feed: ${text}`);
    const table = live.locator('[data-testid="live-stats"]');
    const alice = await table.locator('[data-player="alice"]').textContent({ timeout: T });
    // 1 kill: 3 points, K/D 1.00.
    assert(/1\s*0\s*1\.00\s*3/.test(alice.replace(/Admin|Mod|Membre/g, '').replace(/Alice/, '')), `match table row: ${alice}`);
    await shot('79-live-kill');
    await closeToasts(tab);
  }, { needs: readyParty });

  await tab?.close().catch(() => undefined);
  await quake?.stop().catch(() => undefined);
  await sftp?.stop().catch(() => undefined);
}
