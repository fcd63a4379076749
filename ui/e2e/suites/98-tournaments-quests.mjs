// Tournaments, leagues and quests tried as new users would. A group admin
// creates a four-team 1v1 Counter-Strike 2 tournament in the group page's
// "Tournois" tab; four party hosts register their parties; once the start is
// within 30 minutes they press "Présent"; at the start the tournaments tick
// seeds the bracket 1–4 and 2–3; the matches are played by their players'
// commands and ended by the finalisation sweep; the detail crowns the
// champion with a podium and the champion's "Palmarès" counts one "Or".
// In "Ligues" a player creates a city tournament, registers ("Inscrit") and
// unregisters. On the globe the home city's "Quêtes" tab lists the day's 20
// slots: A accepts one that a post completes, B sees it reserved, A posts and
// the slot reads "Terminée". Last, on a client whose desktop is a private X
// server showing a scoreboard picture, the trophy wall's reader toasts its
// figures.
import { spawn, spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { budget, callerWith, closeToasts, commandsServed, openClientAs, openGroupSection, openTabAt, registerByCommand, reloadAs, sqlRunner, startDesktopClient, startXvfb, testWithShots, waitUntil } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function tournamentsAndQuests(h) {
  const { backend, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Tournoi ${stamp}`;
  const hosts = [1, 2, 3, 4];
  const people = Object.fromEntries([...hosts.map((n) => `h${n}`), 'qa', 'qb', 'ocr'].map((k) => [k, newAccount(`t98${k}`)]));
  const tokens = {};
  const ids = {};
  const parties = {};
  const titles = {};
  const tabs = {};
  let groupId = '';
  let tournamentId = '';

  const needs = commandsServed(h, ['group_create', 'group_join_by_id', 'group_party_create', 'group_party_flags_get', 'group_party_flags_set', 'tournament_v1_create',
    'tournament_v1_register_party', 'tournament_v1_checkin_party', 'tournament_v1_get', 'tournament_v1_matches_list', 'tournament_v1_participants_list',
    'mm_host_self_probe', 'mm_match_spawn_confirm', 'mm_vote_propose', 'mm_vote_ban_map', 'mm_vote_cast_mode', 'mm_match_report']);
  const test = testWithShots(h, '98-tournaments-quests', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const keyOf = (userId) => Object.keys(ids).find((k) => ids[k] === String(userId));
  const partyOf = (partyId) => hosts.find((n) => parties[n] === String(partyId));

  const call = callerWith(h, tokens);
  /** Waits for `check` (a function answering true) on the database, polled every 250 ms. */
  const until = (what, check, ms) => waitUntil(h, what, check, ms);
  const stateOf = () => sql(`SELECT state FROM tournaments WHERE id = ${tournamentId}`);
  const statusOf = (matchId) => sql(`SELECT status FROM mm_team_match WHERE id = ${matchId}`);
  // The tournaments tick runs every 30 s, one client a period.
  const TICK = 30000 + 2 * T;

  /** The group's "Tournois" tab on `p`, opened from the group list (`list` is "Mes groupes" or "Rejoints"). */
  const openTournaments = async (p, list) => {
    await openGroupSection(p, T, groupId, list, 'Tournois');
    const tab = p.locator('[data-testid="group-tournaments"]');
    await tab.waitFor({ timeout: T });
    return tab;
  };
  const rowOf = (tab) => tab.locator(`[data-testid="gt-row-${tournamentId}"]`);
  /** Host n's tab, signed in as him: the owner's own, or the second client switched to him. */
  const hostTab = async (n) => {
    if (n === 1) return tabs.owner;
    if (!tabs.host) tabs.host = await openClientAs(h, people[`h${n}`], 'client-t98-host');
    else await reloadAs(h, tabs.host, people[`h${n}`]);
    return tabs.host;
  };

  /** Brings team match `id` of the bracket from 'pending' to 'reporting' by
   *  its two players' commands; the player of party `winner` wins. */
  const playToReport = async (id, winner) => {
    const [partyA, partyB] = sql(`SELECT CONCAT(team_a_party_id, ' ', team_b_party_id) FROM mm_team_match WHERE id = ${id}`).split(' ');
    const a = `h${partyOf(partyA)}`;
    const b = `h${partyOf(partyB)}`;
    for (const [i, who] of [a, b].entries()) {
      await call(who, 'mm_host_self_probe', { matchId: id, vpnIp: `10.8.1.${i + 2}`, vpnIface: null, pingMsAvg: i === 0 ? 10 : 70, packetLossPct: 0, uptimeSec: 3600 });
    }
    const host = keyOf(sql(`SELECT host_user_id FROM mm_team_match WHERE id = ${id}`));
    assert(host === a && statusOf(id) === 'spawning', `match ${id}: host ${host}, ${statusOf(id)}`);
    await call(host, 'mm_match_spawn_confirm', { matchId: id, dedicatedContainerId: `qzn-e2e98-${stamp}-${id}`, hostVpnIp: null });
    let state = await call(b, 'mm_vote_propose', { matchId: id });
    for (let ban = 1; state.phase === 'banning' && ban <= 12; ban++) {
      const captain = keyOf(state.active_captain);
      const map = state.map_pool.find((x) => !state.banned_maps.includes(x));
      state = await call(captain, 'mm_vote_ban_map', { matchId: id, targetMap: map });
    }
    assert(state.phase === 'mode_voting' && state.selected_map, `match ${id} after the bans: ${state.phase}, map ${state.selected_map}`);
    for (const who of [a, b]) await call(who, 'mm_vote_cast_mode', { matchId: id, mode: 'competitive' });
    assert(statusOf(id) === 'running', `match ${id} after the mode vote: ${statusOf(id)}`);
    await call(host, 'mm_match_report', { matchId: id, winnerTeam: parties[winner] === partyA ? 'A' : 'B' });
    assert(statusOf(id) === 'reporting', `match ${id} after the report: ${statusOf(id)}`);
  };
  /** Plays the bracket's open matches (their winners by bracket match id),
   *  dates their reports back past the five-minute window and waits for the
   *  finalisation sweep to hand them over. */
  const playRound = async (winners) => {
    const open = sql(`SELECT CONCAT(id, ' ', mm_match_id) FROM tournament_matches WHERE tournament_id = ${tournamentId} AND state = 'ready' AND mm_match_id IS NOT NULL ORDER BY id`)
      .split('\n').filter(Boolean).map((l) => l.split(' '));
    assert(open.length === Object.keys(winners).length, `open matches: ${open.map(([m]) => m).join(', ')}`);
    for (const [bracketId, mm] of open) await playToReport(Number(mm), winners[bracketId]);
    const mms = open.map(([, mm]) => mm).join(', ');
    sql(`UPDATE mm_team_match SET started_at = started_at - INTERVAL 301 SECOND, ended_at = ended_at - INTERVAL 301 SECOND WHERE id IN (${mms})`);
    const done = () => sql(`SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ${tournamentId} AND id IN (${open.map(([m]) => `'${m}'`).join(', ')}) AND state = 'finished'`) === String(open.length);
    await until(`matches ${mms} not handed over`, done, TICK);
  };

  await test('five players: a group admin and four hosts of a 1v1 CS2 party each, the group open to tournaments', async () => {
    for (const k of Object.keys(people)) ({ token: tokens[k], id: ids[k] } = await registerByCommand(h, sql, people[k]));
    const created = await backend('group_create', { token: tokens.h1, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    for (const n of [2, 3, 4]) await call(`h${n}`, 'group_join_by_id', { groupId });
    for (const n of hosts) {
      titles[n] = `Solo ${n} ${stamp}`;
      await call(`h${n}`, 'group_party_create', { groupId, partyType: 'community', title: titles[n], gameSlug: 'cs2', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
      parties[n] = sql(`SELECT id FROM group_parties WHERE title = '${titles[n]}'`);
    }
    // The tab shows only in a group whose tournament parties are on.
    const flags = await call('h1', 'group_party_flags_get', { groupId });
    if (flags.tournament !== true) await call('h1', 'group_party_flags_set', { groupId, flags: { ...flags, tournament: true } });
  }, { needs });

  await test('the admin creates a 4-team 1v1 CS2 tournament in three steps of the "Tournois" tab', async () => {
    tabs.owner = await openClientAs(h, people.h1, 'client-t98-owner');
    const p = tabs.owner;
    const tab = await openTournaments(p, 'Mes groupes');
    await tab.getByRole('button', { name: 'Créer un tournoi', exact: true }).click();
    const wizard = p.getByRole('dialog');
    await wizard.getByText('Étape 1 / 3').waitFor({ timeout: T });
    await wizard.getByRole('button', { name: 'Counter-Strike 2', exact: true }).click();
    await wizard.getByRole('button', { name: /Élimination directe/ }).click();
    await wizard.getByRole('button', { name: '4', exact: true }).click();
    await wizard.getByRole('button', { name: 'Suivant', exact: true }).click();
    await wizard.getByRole('button', { name: '1v1', exact: true }).click();
    await wizard.getByRole('button', { name: 'Suivant', exact: true }).click();
    await wizard.getByText('Résumé').or(wizard.locator('dl.qzn-gt-summary')).first().waitFor({ timeout: T });
    await shotOf(p, '98-tournament-summary');
    await wizard.getByRole('button', { name: 'Créer', exact: true }).click();
    await p.locator('.qzn-toast').filter({ hasText: 'Tournoi créé' }).waitFor({ timeout: T });
    tournamentId = sql(`SELECT id FROM tournaments WHERE group_id = '${groupId}' ORDER BY id DESC LIMIT 1`);
    assert(tournamentId, 'no tournament row for the group');
    const row = sql(`SELECT CONCAT_WS(' ', game, format, max_participants, team_size, state) FROM tournaments WHERE id = ${tournamentId}`);
    assert(row === 'cs2 single_elimination 4 1 registration', `the tournament reads ${row}`);
    await rowOf(tab).getByText('Inscriptions ouvertes').waitFor({ timeout: T });
  }, { needs: async () => !!groupId && (await needs()) });

  await test('the four hosts register their parties', async () => {
    for (const n of hosts) {
      const p = await hostTab(n);
      const tab = await openTournaments(p, n === 1 ? 'Mes groupes' : 'Rejoints');
      const panel = tab.getByTestId('gt-registration');
      if ((await panel.count()) === 0) await rowOf(tab).locator('button.qzn-gt-row').click();
      await panel.getByText(titles[n]).waitFor({ timeout: T });
      await panel.getByRole('button', { name: 'Inscrire', exact: true }).click();
      await panel.getByRole('button', { name: 'Désinscrire', exact: true }).waitFor({ timeout: T });
      await panel.getByText(`${n} / 4 équipes inscrites`).waitFor({ timeout: T });
      if (n === 4) await shotOf(p, '98-tournament-registered');
    }
  }, { needs: async () => !!tournamentId });

  const registered = async () => !!tournamentId && sql(`SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ${tournamentId}`) === '4';

  await test('the start moved within 30 min opens the check-in, and each host presses "Présent"', async () => {
    sql(`UPDATE tournaments SET starts_at = NOW() + INTERVAL 20 MINUTE WHERE id = ${tournamentId}`);
    await until('the check-in did not open', () => stateOf() === 'check_in', TICK);
    for (const n of hosts) {
      const p = await hostTab(n);
      const tab = await openTournaments(p, n === 1 ? 'Mes groupes' : 'Rejoints');
      await rowOf(tab).getByText('Check-in en cours').waitFor({ timeout: T });
      const panel = tab.getByTestId('gt-checkin');
      if ((await panel.count()) === 0) await rowOf(tab).locator('button.qzn-gt-row').click();
      const mine = panel.locator('li').filter({ hasText: titles[n] });
      await mine.getByRole('button', { name: 'Présent', exact: true }).click();
      await mine.getByRole('button', { name: 'Présent', exact: true }).waitFor({ state: 'detached', timeout: T });
      await mine.locator('em', { hasText: 'Présent' }).waitFor({ timeout: T });
      await panel.getByText(`${n} / 4 équipes ont check-in`, { exact: false }).waitFor({ timeout: T });
      if (n === 4) await shotOf(p, '98-tournament-checked-in');
    }
  }, { needs: registered });

  const checkedIn = async () => !!tournamentId && sql(`SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ${tournamentId} AND checked_in = 1`) === '4';

  /** The detail of the tournament on the owner's tab, opened from its row. */
  const openDetail = async () => {
    const p = tabs.owner;
    const tab = await openTournaments(p, 'Mes groupes');
    await rowOf(tab).locator('button.qzn-gt-row').click();
    const detail = p.getByTestId('gt-detail');
    await detail.waitFor({ timeout: T });
    return detail;
  };

  await test('the start moved to now: a tick later the detail shows seeds 1–4 and 2–3 in the bracket', async () => {
    sql(`UPDATE tournaments SET starts_at = NOW() WHERE id = ${tournamentId}`);
    await until('the tournament did not start', () => stateOf() === 'running', TICK);
    const detail = await openDetail();
    // The participants list gives each party's seed.
    const seedOf = {};
    for (const n of hosts) {
      const text = await detail.locator('ul.qzn-gt-list li').filter({ hasText: titles[n] }).innerText();
      const m = /Seed #(\d)/.exec(text);
      assert(m, `no seed for ${titles[n]}: "${text}"`);
      seedOf[titles[n]] = Number(m[1]);
    }
    const firstRound = detail.locator('.qzn-gt-match');
    await firstRound.nth(1).waitFor({ timeout: T });
    const pairs = [];
    for (const box of await firstRound.all()) {
      const names = (await box.locator(':scope > div').allInnerTexts()).map((x) => x.replace(' ✓', '').trim());
      if (names.every((x) => x in seedOf)) pairs.push(names.map((x) => seedOf[x]).sort().join('–'));
    }
    assert(pairs.sort().join(', ') === '1–4, 2–3', `first round pairs seeds ${pairs.join(', ')}`);
    await shotOf(tabs.owner, '98-tournament-bracket');
    await tabs.owner.keyboard.press('Escape');
  }, { needs: checkedIn });

  const running = async () => !!tournamentId && stateOf() === 'running' && (await needs());
  const seedParty = (seed) => hosts.find((n) => sql(`SELECT seed FROM tournament_participants WHERE tournament_id = ${tournamentId} AND party_id = ${parties[n]}`) === String(seed));

  await test('the semi-finals are played by command and ended by the sweep; the final follows', async () => {
    const winners = {};
    // Seeds 1 and 2 win their semi-finals.
    for (const [bracketId, a, b] of sql(`SELECT CONCAT_WS(' ', id, slot1_party_id, slot2_party_id) FROM tournament_matches WHERE tournament_id = ${tournamentId} AND state = 'ready'`).split('\n').map((l) => l.split(' '))) {
      const top = [seedParty(1), seedParty(2)].find((n) => [a, b].includes(parties[n]));
      assert(top, `match ${bracketId} holds neither seed 1 nor seed 2`);
      winners[bracketId] = top;
    }
    await playRound(winners);
    await until('the final got no team match', () => sql(`SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ${tournamentId} AND state = 'ready' AND mm_match_id IS NOT NULL`) === '1', TICK);
  }, { needs: running });

  await test('the final is played; the detail shows "Champion :" and the podium', async () => {
    const [finalId] = sql(`SELECT id FROM tournament_matches WHERE tournament_id = ${tournamentId} AND state = 'ready'`).split('\n');
    await playRound({ [finalId]: seedParty(1) });
    await until('the tournament did not finish', () => stateOf() === 'finished', TICK);
    const champion = seedParty(1);
    const detail = await openDetail();
    await detail.locator('.qzn-gt-champion').filter({ hasText: 'Champion :' }).filter({ hasText: titles[champion] }).waitFor({ timeout: T });
    const podium = detail.locator('ol.qzn-gt-podium li');
    await podium.nth(1).waitFor({ timeout: T });
    const lines = await podium.allInnerTexts();
    assert(lines[0].startsWith('1er · Or') && lines[0].includes(titles[champion]), `first place: ${lines[0]}`);
    assert(lines[1].startsWith('2e · Argent') && lines[1].includes(titles[seedParty(2)]), `second place: ${lines[1]}`);
    if (lines[2]) assert(lines[2].startsWith('3e · Bronze'), `third place: ${lines[2]}`);
    await shotOf(tabs.owner, '98-tournament-champion');
    await tabs.owner.keyboard.press('Escape');
  }, { needs: running });

  const finished = async () => !!tournamentId && stateOf() === 'finished';

  await test('the champion\'s "Palmarès" in the game statistics counts one "Or"', async () => {
    const champion = `h${seedParty(1)}`;
    // The official CS2 game group the platform keeps; the champion joins it as the client does for a detected game.
    const gameGroup = 'Counter-Strike 2';
    sql(`INSERT INTO \`groups\` (id, name, description, icon, created_by, privacy, group_type, kind, is_official) SELECT 'cs2-e2e-${stamp}', '${gameGroup}', NULL, NULL, NULL, 'public', 'gaming', 'game', 1 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM \`groups\` WHERE name = '${gameGroup}' AND kind = 'game' AND is_official = 1)`);
    await call(champion, 'group_for_game_find_or_create', { gameSlug: 'cs2', gameDisplayName: gameGroup });
    const p = champion === 'h1' ? tabs.owner : await hostTab(Number(champion.slice(1)));
    await reloadAs(h, p, people[champion]);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="stats"]');
    const stats = p.getByTestId('game-stats');
    await stats.waitFor({ timeout: T });
    await stats.getByRole('tab', { name: 'Palmarès', exact: true }).click();
    const palmares = stats.getByTestId('gamestats-palmares');
    await palmares.waitFor({ timeout: T });
    const gold = palmares.locator('.qzn-gamestats-cards > div').filter({ hasText: 'Or' }).first();
    assert((await gold.locator('small').innerText()).trim() === 'Or', 'no "Or" card');
    assert((await gold.getByTestId('palmares-gold').innerText()).trim() === '1', `"Or" shows ${await gold.getByTestId('palmares-gold').innerText()}`);
    await shotOf(p, '98-champion-palmares');
  }, { needs: finished });

  // Leagues.
  const leagueNeeds = commandsServed(h, ['league_tournament_list', 'league_tournament_create', 'league_tournament_register', 'league_tournament_unregister']);
  await test('in "Ligues" a player creates a city tournament, registers ("Inscrit") and unregisters', async () => {
    const p = tabs.owner ?? (tabs.owner = await openClientAs(h, people.h1, 'client-t98-owner'));
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="apps"]');
    await p.click('[data-testid="apps-scope"] [data-app="leagues"]');
    const screen = p.getByTestId('leagues');
    await screen.waitFor({ timeout: T });
    await screen.getByRole('tab', { name: 'Tournois', exact: true }).click();
    await screen.getByRole('button', { name: 'Créer un tournoi', exact: true }).click();
    const dialog = p.getByRole('dialog');
    const title = `Coupe ${stamp}`;
    await dialog.getByLabel('Titre').fill(title);
    await dialog.getByLabel('Ville').selectOption('paris');
    const d = new Date(Date.now() + 2 * 86_400_000);
    const pad = (n) => String(n).padStart(2, '0');
    await dialog.getByLabel('Date de début').fill(`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T18:30`);
    await dialog.getByRole('button', { name: 'Créer un tournoi', exact: true }).click();
    await p.locator('.qzn-toast').filter({ hasText: 'Tournoi créé' }).first().waitFor({ timeout: T });
    const row = screen.locator('[data-testid^="league-tournament-"]').filter({ hasText: title });
    await row.getByText('Paris, France').waitFor({ timeout: T });
    await row.getByRole('button', { name: 'S\'inscrire', exact: true }).click();
    await p.locator('.qzn-toast').filter({ hasText: `Inscrit à ${title}` }).waitFor({ timeout: T });
    await row.getByRole('button', { name: 'Inscrit', exact: true }).waitFor({ timeout: T });
    await shotOf(p, '98-league-registered');
    await row.getByRole('button', { name: 'Inscrit', exact: true }).click();
    await p.locator('.qzn-toast').filter({ hasText: `Désinscrit de ${title}` }).waitFor({ timeout: T });
    await row.getByRole('button', { name: 'S\'inscrire', exact: true }).waitFor({ timeout: T });
    const regs = sql(`SELECT COUNT(*) FROM league_tournament_regs r JOIN league_tournaments t ON t.id = r.tournament_id WHERE t.title = '${title}'`);
    assert(regs === '0', `${regs} registrations left`);
  }, { needs: async () => !!tokens.h1 && (await leagueNeeds()) });

  // Quests.
  const questNeeds = commandsServed(h, ['quest_slots_list_city', 'quest_slots_claim', 'quest_slots_my_active', 'profile_save']);
  const POST_TEMPLATES = ['firstpost', 'cityphoto', 'clipshare', 'fanart', 'memeoftheday', 'shortvideo', 'playlist', 'soundbite'];
  let questUid = '';
  // The day's 20 slots of a city are drawn from the city and the date: on
  // about one day in a hundred none of a city's is completed by a post. The
  // quest city is the first of these whose draw of the day holds one.
  const CITIES = ['Lyon', 'Marseille', 'Lille', 'Nantes', 'Bordeaux', 'Toulouse', 'Rennes', 'Strasbourg'];
  let questCity = 'Lyon';
  const daySlots = (city) => sql(`SELECT uid FROM city_quest_slots WHERE scope = 'city' AND city = '${city}' AND day = (SELECT MAX(day) FROM city_quest_slots WHERE scope = 'city' AND city = '${city}') ORDER BY uid`).split('\n').filter(Boolean);
  const postSlot = (uids) => uids.find((u) => POST_TEMPLATES.some((t) => u.endsWith(`:${t}`))) ?? '';
  /** The quest city's "Quêtes" tab on `p`, from the globe. */
  const openCityQuests = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="globe"]');
    await p.click('nav [data-tab="globe"]');
    await p.waitForSelector('[data-testid="globe-nebula"]', { timeout: T });
    await p.locator(`[data-testid="globe-cities"] button[data-city="${questCity}"]`).first().click({ timeout: T });
    const panel = p.locator(`[data-testid="place-panel"][data-place="${questCity}"]`);
    await panel.waitFor({ timeout: T });
    await panel.locator('[data-tab="quests"]').click();
    const tab = panel.getByTestId('quests-tab');
    await tab.locator('[data-testid="quest-slot"]').first().waitFor({ timeout: T });
    return tab;
  };
  /** The card of the chosen slot, turning the pages until it shows. */
  const cardOn = async (tab, uid) => {
    const card = tab.locator(`[data-testid="quest-slot"][data-uid="${uid}"]`);
    const pages = tab.getByTestId('pager').locator('button:not([aria-label])');
    for (let i = 0; (await card.count()) === 0 && i < (await pages.count()); i++) await pages.nth(i).click();
    await card.waitFor({ timeout: T });
    return card;
  };

  // The slots are the day's (UTC, by the client's clock): the three tests
  // read one day's, so they do not begin in the last minutes before
  // midnight, when the next tests would read the next day's.
  const dayMs = 24 * 3600 * 1000;
  const questsTake = budget(5 * 60 * 1000);
  const dayLeft = () => dayMs - (Date.now() % dayMs);

  await test('on the globe the home city\'s "Quêtes" tab lists the day\'s 20 slots; A accepts one that a post completes', async () => {
    if (dayLeft() < questsTake) await until('the day turns', () => dayLeft() > questsTake, dayLeft() + budget(60 * 1000));
    for (const city of CITIES) {
      await call('qa', 'quest_slots_list_city', { input: { country: 'France', city } });
      questCity = city;
      if (postSlot(daySlots(city))) break;
    }
    for (const k of ['qa', 'qb']) await call(k, 'profile_save', { data: { country: 'France', city: questCity, country_code: 'FR' } });
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE id = ${ids.qa}`);
    tabs.qa = await openClientAs(h, people.qa, 'client-t98-qa');
    const tab = await openCityQuests(tabs.qa);
    await tab.getByTestId('quests-count').getByText('0/20', { exact: true }).waitFor({ timeout: T });
    // Ten a page: the cards of every page make the day's 20.
    const pages = tab.getByTestId('pager').locator('button:not([aria-label])');
    let listed = 0;
    for (let i = 0; i < (await pages.count()); i++) {
      await pages.nth(i).click();
      await tab.locator('[data-testid="quest-slot"]').first().waitFor({ timeout: T });
      listed += await tab.locator('[data-testid="quest-slot"]').count();
    }
    assert(listed === 20, `${listed} slots listed over ${await pages.count()} pages`);
    const uids = daySlots(questCity);
    questUid = postSlot(uids);
    assert(questUid, `none of the day's slots is completed by a post: ${uids.join(', ')}`);
    const card = await cardOn(tab, questUid);
    await card.getByRole('button', { name: 'Accepter la quête', exact: true }).click();
    await tab.locator(`[data-testid="quest-slot"][data-uid="${questUid}"][data-state="mine_active"]`).waitFor({ timeout: T });
    await shotOf(tabs.qa, '98-quest-accepted');
  }, { needs: async () => !!tokens.qa && (await questNeeds()) });

  await test('B, on his own client, sees the slot "Réservée par un autre joueur"', async () => {
    tabs.qb = await openClientAs(h, people.qb, 'client-t98-qb');
    const tab = await openCityQuests(tabs.qb);
    const card = await cardOn(tab, questUid);
    await card.getByText('Réservée par un autre joueur', { exact: true }).waitFor({ timeout: T });
    assert((await card.getAttribute('data-state')) === 'locked_other', `B reads the slot as ${await card.getAttribute('data-state')}`);
    assert((await card.getByRole('button', { name: 'Accepter la quête' }).count()) === 0, 'B is offered the held slot');
    await shotOf(tabs.qb, '98-quest-reserved');
  }, { needs: async () => !!questUid });

  await test('A posts in his city and the slot reads "Terminée"', async () => {
    const p = tabs.qa;
    await p.bringToFront();
    await closeToasts(p);
    await p.click('.qzn-bottomnav [data-tab="riror"]');
    await p.waitForSelector('[data-testid="feed"]', { timeout: T });
    await p.click('[data-testid="feed-publish"]');
    const composer = p.locator('[data-testid="composer"]');
    await composer.waitFor({ timeout: T });
    await composer.locator('[role="tab"][data-type="TEXT"]').click();
    await composer.locator('[data-testid="composer-editor"]').click();
    await p.keyboard.type(`Soirée LAN à ${questCity} ${stamp}`);
    await composer.locator('[data-testid="composer-publish"]').click();
    await p.getByText('Post publié').first().waitFor({ timeout: T });
    await until('the slot is not completed', () => sql(`SELECT completed_at IS NOT NULL FROM city_quest_slots WHERE uid = '${questUid}'`) === '1', T);
    const tab = await openCityQuests(p);
    const card = await cardOn(tab, questUid);
    await card.getByTestId('quest-done').getByText('Terminée', { exact: false }).waitFor({ timeout: T });
    assert((await card.getAttribute('data-state')) === 'mine_done', `the slot reads ${await card.getAttribute('data-state')}`);
    await tab.getByTestId('quests-count').getByText('1/20', { exact: true }).waitFor({ timeout: T });
    await shotOf(p, '98-quest-done');
  }, { needs: async () => !!questUid && !!tabs.qa });

  // The trophy wall's scoreboard reader, on a desktop showing a scoreboard.
  const root = resolve(artifacts, '../..');
  const fixture = join(root, 'tests/competition/fixtures/scoreboard.png');
  const tools = ['Xvfb', 'display', 'tesseract'].every((t) => spawnSync('sh', ['-c', `command -v ${t}`]).status === 0);
  const ocrNeeds = async () => tools && (await commandsServed(h, ['capture_screenshot', 'ocr_check_tesseract', 'ocr_scoreboard'])());
  let x = null;
  let viewer = null;
  let desktop = null;
  try {
    await test('under Xvfb, with a scoreboard on screen, the trophy wall\'s reader toasts K 12, D 3, A 5 and Score 13:7', async () => {
      x = await startXvfb('1280x720x24');
      // The picture on a white backdrop over the whole screen, as a player's game would fill it.
      viewer = spawn('display', ['-backdrop', '-background', 'white', '-geometry', '+0+0', fixture], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
      const shown = () => spawnSync('xdotool', ['search', '--name', 'scoreboard'], { env: { ...process.env, DISPLAY: x.display } }).status === 0;
      if (spawnSync('sh', ['-c', 'command -v xdotool']).status === 0) await until('the scoreboard is not on screen', shown, T);
      else await sleep(2000);
      desktop = await startDesktopClient(h, x.display, 'client-t98-ocr');
      tabs.ocr = await openTabAt(h, desktop.url, people.ocr, 'client-t98-ocr');
      const p = tabs.ocr;
      await p.click('[data-testid="scope-trigger"]');
      await p.click('[role="option"][data-scope="stats"]');
      const wall = p.getByTestId('trophy-wall');
      await wall.waitFor({ timeout: T });
      // The viewer's window may be mapped before its picture is painted: a
      // read of a blank screen answers "no match", and the reader is run
      // again until the scoreboard is read, within one budget.
      const toast = p.locator('.qzn-toast').filter({ hasText: 'K 12' });
      const run = wall.locator('.qzn-trophies-ocr button');
      const deadline = Date.now() + 4 * T;
      for (;;) {
        await closeToasts(p);
        await run.click({ timeout: T });
        await p.locator('.qzn-toast').first().waitFor({ timeout: Math.max(1000, deadline - Date.now()) });
        if ((await toast.count()) > 0 || Date.now() > deadline) break;
        // Another answer: once the reader is free again, it runs once more.
        await run.and(p.locator(':enabled')).waitFor({ timeout: T });
      }
      await toast.waitFor({ timeout: T });
      const text = (await toast.innerText()).replace(/\s+/g, ' ');
      for (const part of ['K 12', 'D 3', 'A 5', 'Score 13:7']) assert(text.includes(part), `the toast reads "${text}", without "${part}"`);
      await shotOf(p, '98-trophy-wall-scoreboard');
    }, { needs: ocrNeeds });
  } finally {
    viewer?.kill('SIGTERM');
    await desktop?.stop().catch(() => undefined);
    x?.server.kill('SIGTERM');
  }

  for (const t of Object.values(tabs)) await t?.close().catch(() => undefined);
}
