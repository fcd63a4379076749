// The players panel of a server party as a new host would use it: A hosts a
// CS2 server party whose console points at a loopback Source RCON server,
// opens its "serveur" channel and then "Joueurs": the server's players are
// listed, the one whose SteamID is A's shows A's card, the filter empties the
// list, and "Kick" reaches the server as `kickid` with the player's userid.
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, pickLanguageInSettings, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';
import { startFakeRcon } from '../servers.mjs';

const ALICE_STEAM = '76561197960265739'; // STEAM_1:1:5
const STATUS = [
  'hostname: Qu3nzo e2e',
  'map     : de_dust2',
  'players : 2 humans, 1 bots (16/0 max) (not hibernating)',
  '# userid name uniqueid connected ping loss state rate adr',
  '#  2 1 "Alice77" STEAM_1:1:5 05:10 42 0 active 196608 127.0.0.1:27005',
  '#  3 2 "Zed77" [U:1:424242] 1:02:03 80 1 active 786432 127.0.0.1:27006',
  '#  4 "BotTom" BOT active',
  '#end',
].join('\n');

export default async function serverPlayers(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `Joueurs ${stamp.slice(-5)}`;
  const a = newAccount('pl77a');
  const password = `pl77-${stamp}`;
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_get', 'parties_global_list', 'party_rcon_config_get', 'party_rcon_config_set',
    'rcon_connect', 'rcon_send', 'rcon_is_connected', 'find_users_by_steam_ids'];
  let tab = null;
  let partyId = '';
  let fake = null;
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tab && partyId && fake) && (await ready());
  const test = testWithShots(h, 'server-players', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const panel = () => tab.locator('[data-testid="players-panel"]');
  const row = (name) => panel().locator(`[data-testid="player-row"][data-player="${name}"]`);

  try {
    await test('A hosts a CS2 server party whose console points at the loopback server', async () => {
      fake = await startFakeRcon({ password, answers: { status: STATUS, kickid: (cmd) => `Kicked by Console : ${cmd}` } });
      const { token, id } = await registerByCommand(h, sql, a);
      const group = await backend('group_create', { token, name: `Serveurs ${stamp}`, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = 'Serveurs ${stamp}'`);
      const party = await backend('group_party_create', {
        token, groupId, partyType: 'dedicated', title, gameSlug: 'cs2', capacity: null, connectionInfo: `127.0.0.1:${fake.port}`, description: null, visibility: 'group',
      });
      assert(party.ok, `group_party_create: ${party.error}`);
      partyId = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
      const saved = await backend('party_rcon_config_set', { token, partyId: Number(partyId), game: 'cs2', host: '127.0.0.1', port: fake.port, password });
      assert(saved.ok, `party_rcon_config_set: ${saved.error}`);
      assert(saved.value?.has_password === true, 'the password was not kept');
      tab = await openClientAs(h, a, 'client-pl77a');
      // A's linked Steam account is the first player's.
      sql(`INSERT INTO user_profiles (user_id, steam_username) VALUES (${id}, '${ALICE_STEAM}')`);
      sql(`UPDATE user_profiles SET steam_username = '${ALICE_STEAM}' WHERE user_id = ${id}`);
    }, { needs: ready });

    await test('A opens the "serveur" channel, then "Joueurs": the server\'s players are listed', async () => {
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="servers"]');
      const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
      await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
      await tab.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: T });
      const sections = tab.locator('[data-testid="server-sections"]');
      await sections.waitFor({ timeout: T });
      // The RCON tab reads the console configuration and hands it to the other sections.
      await sections.locator('[data-testid="rcon-status"]').filter({ hasText: 'RCON connectée' }).waitFor({ timeout: budget(10000) + T });
      await sections.locator('[role="tab"][data-section="players"]').click();
      await row('Alice77').waitFor({ timeout: budget(10000) + T });
      await row('Zed77').waitFor({ timeout: T });
      await row('BotTom').waitFor({ timeout: T });
      assert((await panel().locator('[data-testid="players-count"]').textContent()) === '3', 'the count is not 3');
      await panel().getByText(`Party #${partyId} · cs2 · auto-refresh 5s`).waitFor({ timeout: T });
      const member = row('Alice77').locator('[data-testid="player-member"]');
      await member.waitFor({ timeout: budget(10000) + T });
      assert((await member.getAttribute('title')) === `Voir le profil Qu3nzo : ${a.pseudo}`, `member title: ${await member.getAttribute('title')}`);
      await member.getByText('@Alice77').waitFor({ timeout: T });
      assert((await row('Zed77').textContent()).includes('76561197960689970'), 'the [U:1:n] id was not turned into a SteamID64');
      assert(fake.commands.includes('status'), 'the server was not asked for its players');
      await shot('77-players-listed');
    }, { needs: readyParty });

    await test('the filter narrows the list and says when nothing matches', async () => {
      const filter = panel().getByPlaceholder('Filtrer (pseudo, SteamID, ID #userid…');
      await filter.fill('#3');
      await row('Alice77').waitFor({ state: 'detached', timeout: T });
      await row('Zed77').waitFor({ timeout: T });
      await filter.fill('personne');
      await panel().getByText('Aucun joueur ne matche ce filtre.').waitFor({ timeout: T });
      await shot('77-players-filtered');
      await filter.fill('');
      await row('Alice77').waitFor({ timeout: T });
    }, { needs: readyParty });

    await test('"Kick" reaches the server as kickid with the userid', async () => {
      // The tab accepts the reason prompt with its empty default.
      await row('Alice77').getByRole('button', { name: 'Kick', exact: true }).click();
      await toast('Kick envoyé').waitFor({ timeout: budget(10000) + T });
      assert(fake.commands.includes('kickid 2'), `the server got: ${fake.commands.filter((c) => c !== 'status').join(' | ')}`);
      await toast('Kicked by Console : kickid 2').waitFor({ timeout: T });
      await shot('77-player-kicked');
      await closeToasts(tab);
    }, { needs: readyParty });
    await test('the filter\'s hint reads the interface language', async () => {
      const hints = { en: 'Filter (name, SteamID, ID #userid…)', ar: 'تصفية (الاسم، SteamID، المعرّف، \u2066#userid\u2069…)', ja: '絞り込み（名前、SteamID、ID、#userid…）' };
      try {
        for (const [code, want] of Object.entries(hints)) {
          await pickLanguageInSettings(h, tab, code);
          const filter = panel().locator('.qzn-players-filter');
          await filter.waitFor({ timeout: T });
          const hint = await filter.getAttribute('placeholder');
          assert(hint === want, `${code}: the filter hints "${hint}"`);
          await shot(`77-players-filter-${code}`);
        }
      } finally {
        await pickLanguageInSettings(h, tab, 'fr');
      }
    }, { needs: readyParty });
  } finally {
    if (tab) await closeToasts(tab).catch(() => undefined);
    await tab?.close().catch(() => undefined);
    await fake?.stop().catch(() => undefined);
  }
}
