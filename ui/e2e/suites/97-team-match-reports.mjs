// Team-match results seen on a group's Matchmaking tab, tried as new users
// would: four parties of two players in one group queue for Counter-Strike 2
// in 2v2 and play two matches, each brought by its players' own commands
// through the host election, the server hand-off, the map bans and the mode
// vote to the host's report. A team B member disputes the second; the first
// one's report is dated back past the five-minute window and the 30 s
// finalisation sweep ends it. The tab then counts "Total matchs" 2,
// "Terminés" 1 and "Contestés" 1 and lists "Team A" under "Derniers matchs",
// for the owner, after a reload and for another member on his own client;
// a history that cannot be read shows its French sentence and the page lives on.
// Last, the group owner's CS2 server party shows its scoreboard from the
// match logs on a loopback SFTP server, and the weights the owner stores for
// the group by command put another player first.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSftp } from '../servers.mjs';
import { budget, callerWith, closeToasts, commandsServed, openClientAs, openGroupSection, openPartyServer, registerByCommand, reloadAs, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

export default async function teamMatchReports(h) {
  const { backend, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Matchs ${stamp}`;
  // Party n is hosted by h<n> with guest g<n>.
  const keys = [1, 2, 3, 4].flatMap((n) => [`h${n}`, `g${n}`]);
  const people = Object.fromEntries(keys.map((k) => [k, newAccount(`tm${k}`)]));
  const tokens = {};
  const ids = {};
  const parties = {};
  const tabs = {};
  const matches = {};
  let groupId = '';

  const needs = commandsServed(h, ['group_create', 'group_join_by_id', 'group_party_create', 'group_party_join', 'mm_team_opt_in', 'mm_team_queue_join',
    'mm_host_self_probe', 'mm_match_spawn_confirm', 'mm_vote_propose', 'mm_vote_ban_map', 'mm_vote_cast_mode', 'mm_vote_state',
    'mm_match_report', 'mm_match_dispute', 'mm_team_match_history']);
  const played = async () => !!matches.first && !!matches.second && (await needs());
  const test = testWithShots(h, '97-team-match-reports', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const keyOf = (userId) => keys.find((k) => ids[k] === String(userId));

  const call = callerWith(h, tokens);
  /** Waits for `check` (a function answering true) on the database, polled every 250 ms. */
  const until = (what, check, ms) => waitUntil(h, what, check, ms);
  const statusOf = (matchId) => sql(`SELECT status FROM mm_team_match WHERE id = ${matchId}`);

  /** Queues parties `a` and `b` (hosts h<a>, h<b>) and waits for the pairing
   *  pass to match them; answers the match with its two sides' player keys. */
  const pair = async (a, b) => {
    for (const n of [a, b]) await call(`h${n}`, 'mm_team_queue_join', { partyId: Number(parties[n]), mode: '2v2' });
    const matchOf = () => sql(`SELECT CONCAT(id, ' ', team_a_party_id, ' ', team_b_party_id) FROM mm_team_match WHERE ${parties[a]} IN (team_a_party_id, team_b_party_id) ORDER BY id DESC LIMIT 1`);
    await until(`no match for parties ${a} and ${b}`, () => !!matchOf(), budget(15000) + T);
    const [id, partyA, partyB] = matchOf().split(' ');
    const nOf = (partyId) => Object.keys(parties).find((n) => parties[n] === partyId);
    assert([nOf(partyA), nOf(partyB)].sort().join() === [String(a), String(b)].join(), `match ${id} pairs parties ${partyA} and ${partyB}`);
    const side = (n) => [`h${n}`, `g${n}`];
    return { id: Number(id), teamA: side(nOf(partyA)), teamB: side(nOf(partyB)) };
  };

  /** Brings `m` from 'pending' to 'reporting' with its players' commands:
   *  network reports (team A's host has the best), the server hand-off, six
   *  bans by the captain whose turn it is, a mode vote by all four, and the
   *  host's report of `winner`. */
  const playToReport = async (m, winner) => {
    const everyone = [...m.teamA, ...m.teamB];
    for (const [i, who] of everyone.entries()) {
      await call(who, 'mm_host_self_probe', { matchId: m.id, vpnIp: `10.8.0.${i + 2}`, vpnIface: null, pingMsAvg: who === m.teamA[0] ? 10 : 60 + i, packetLossPct: 0, uptimeSec: 3600 });
    }
    const host = keyOf(sql(`SELECT host_user_id FROM mm_team_match WHERE id = ${m.id}`));
    assert(host === m.teamA[0] && statusOf(m.id) === 'spawning', `match ${m.id}: host ${host}, ${statusOf(m.id)}`);
    await call(host, 'mm_match_spawn_confirm', { matchId: m.id, dedicatedContainerId: `qzn-e2e-${stamp}-${m.id}`, hostVpnIp: null });
    assert(statusOf(m.id) === 'vote_in_progress', `match ${m.id} after the hand-off: ${statusOf(m.id)}`);
    let state = await call(m.teamB[1], 'mm_vote_propose', { matchId: m.id });
    for (let ban = 1; ban <= 6; ban++) {
      assert(state.phase === 'banning', `match ${m.id}, ban ${ban}: phase ${state.phase}`);
      const captain = keyOf(state.active_captain);
      const map = state.map_pool.find((x) => !state.banned_maps.includes(x));
      state = await call(captain, 'mm_vote_ban_map', { matchId: m.id, targetMap: map });
    }
    assert(state.phase === 'mode_voting' && state.selected_map, `match ${m.id} after six bans: ${state.phase}, map ${state.selected_map}`);
    for (const who of everyone) await call(who, 'mm_vote_cast_mode', { matchId: m.id, mode: 'competitive' });
    assert(statusOf(m.id) === 'running', `match ${m.id} after the mode vote: ${statusOf(m.id)}`);
    await call(host, 'mm_match_report', { matchId: m.id, winnerTeam: winner });
    assert(statusOf(m.id) === 'reporting', `match ${m.id} after the report: ${statusOf(m.id)}`);
  };

  const sections = (p) => p.getByRole('tablist', { name: 'Sections du groupe' });
  /** The group's Matchmaking tab on `p`, opened from the group list (`list` is "Mes groupes" or "Rejoints"). */
  const openTab = async (p, list) => {
    await openGroupSection(p, T, groupId, list, 'Matchmaking');
    const tab = p.locator('[data-testid="group-matchmaking"]');
    await tab.getByText('Matchmaking du groupe').waitFor({ timeout: T });
    return tab;
  };
  /** The counters and list of the two played matches. */
  const showsResults = async (tab) => {
    await tab.getByTestId('team-match-row').nth(1).waitFor({ timeout: T });
    for (const [id, label, value] of [['total', 'Total matchs', '2'], ['live', 'En cours', '0'], ['ended', 'Terminés', '1'], ['disputed', 'Contestés', '1']]) {
      const box = tab.locator(`[data-counter="${id}"]`);
      const [name, shown] = [await box.locator('dt').textContent(), await box.locator('dd').textContent()];
      assert(name === label && shown === value, `counter ${id} shows "${name}" ${shown}, not "${label}" ${value}`);
    }
    const list = tab.getByTestId('team-match-history');
    await list.getByText('Derniers matchs').waitFor({ timeout: T });
    const ended = list.locator(`[data-testid="team-match-row"][data-match-id="${matches.first.id}"]`);
    assert((await ended.getAttribute('data-status')) === 'ended', 'the first match is not listed as ended');
    assert((await ended.getByTestId('team-match-winner').textContent()) === 'Team A', 'the ended match does not show "Team A"');
    await ended.getByText(`#${matches.first.id} · cs2 · 2v2`).waitFor({ timeout: T });
    const disputed = list.locator(`[data-testid="team-match-row"][data-match-id="${matches.second.id}"]`);
    assert((await disputed.getAttribute('data-status')) === 'ended_disputed', 'the second match is not listed as disputed');
    assert((await disputed.getByTestId('team-match-winner').textContent()) === 'Team B', 'the disputed match does not keep its reported side');
  };

  await test('eight players, four parties of two in one group, each agreeing to team matchmaking', async () => {
    for (const k of keys) ({ token: tokens[k], id: ids[k] } = await registerByCommand(h, sql, people[k]));
    const created = await backend('group_create', { token: tokens.h1, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    for (const k of keys.filter((x) => x !== 'h1')) await call(k, 'group_join_by_id', { groupId });
    for (const n of [1, 2, 3, 4]) {
      const title = `Équipe ${n} ${stamp}`;
      await call(`h${n}`, 'group_party_create', { groupId, partyType: 'community', title, gameSlug: 'cs2', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
      parties[n] = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
      await call(`g${n}`, 'group_party_join', { partyId: Number(parties[n]) });
      for (const who of [`h${n}`, `g${n}`]) await call(who, 'mm_team_opt_in', { partyId: Number(parties[n]) });
    }
  }, { needs });

  await test('parties 1 and 2, then 3 and 4, are paired and play to the host\'s report', async () => {
    matches.first = await pair(1, 2);
    await playToReport(matches.first, 'A');
    matches.second = await pair(3, 4);
    await playToReport(matches.second, 'B');
    console.log(`  [97] matches ${matches.first.id} and ${matches.second.id} reported`);
  }, { needs: async () => Object.keys(parties).length === 4 && (await needs()) });

  await test('a team B member disputes the second match within the window', async () => {
    const m = matches.second;
    await call(m.teamB[1], 'mm_match_dispute', { matchId: m.id, reason: 'Score faux : le serveur a planté au round 12.' });
    assert(statusOf(m.id) === 'ended_disputed', `match ${m.id} after the dispute: ${statusOf(m.id)}`);
  }, { needs: played });

  await test('the first report, dated back past 300 s, is ended by the finalisation sweep', async () => {
    const m = matches.first;
    const rated = () => sql(`SELECT SUM(rating_after IS NOT NULL) FROM mm_team_match_members WHERE match_id = ${m.id}`);
    assert(statusOf(m.id) === 'reporting' && rated() === '0', `match ${m.id} before: ${statusOf(m.id)}, ${rated()} rated`);
    // The start goes back with the report so that the list shows a match that ended after it began.
    sql(`UPDATE mm_team_match SET started_at = started_at - INTERVAL 301 SECOND, ended_at = ended_at - INTERVAL 301 SECOND WHERE id = ${m.id}`);
    const since = Date.now();
    // Nothing here reads the report state: only a sweep pass (every 30 s, one client a period) can end it.
    await until(`match ${m.id} not ended by the sweep`, () => statusOf(m.id) === 'ended', 30000 + 2 * T);
    console.log(`  [97] match ${m.id} ended by the sweep after ${Date.now() - since} ms`);
    assert(rated() === '4', `match ${m.id}: ${rated()} of 4 players rated`);
    assert(statusOf(matches.second.id) === 'ended_disputed', 'the disputed match changed');
  }, { needs: played });

  await test('the group owner sees both matches counted and listed on the Matchmaking tab; Escape leaves it as it is', async () => {
    tabs.owner = await openClientAs(h, people.h1, 'client-tm-owner');
    const tab = await openTab(tabs.owner, 'Mes groupes');
    await showsResults(tab);
    await shotOf(tabs.owner, '97-owner-matchmaking-tab');
    await tabs.owner.keyboard.press('Escape');
    await showsResults(tab);
  }, { needs: async () => !!matches.first && statusOf(matches.first.id) === 'ended' });

  await test('after a reload, and for another member on his own client, the tab shows the same', async () => {
    await reloadAs(h, tabs.owner, people.h1);
    await showsResults(await openTab(tabs.owner, 'Mes groupes'));
    await shotOf(tabs.owner, '97-owner-after-reload');
    tabs.member = await openClientAs(h, people.g4, 'client-tm-member');
    await showsResults(await openTab(tabs.member, 'Rejoints'));
    await shotOf(tabs.member, '97-member-matchmaking-tab');
  }, { needs: async () => !!tabs.owner });

  await test('a history that cannot be read shows a French error and the page goes on', async () => {
    const p = tabs.member;
    // The table out of the way for a moment: the next read of the tab fails.
    sql('RENAME TABLE mm_team_match TO mm_team_match_e2e_away');
    try {
      const tab = await openTab(p, 'Rejoints');
      await tab.getByTestId('group-matchmaking-error').getByText('Historique des matchs indisponible', { exact: false }).waitFor({ timeout: T });
      await shotOf(p, '97-member-history-error');
      await sections(p).getByRole('tab', { name: 'Accueil', exact: true }).click();
      await p.locator('[data-testid="gp-home"]').waitFor({ timeout: T });
    } finally {
      sql('RENAME TABLE mm_team_match_e2e_away TO mm_team_match');
    }
    await showsResults(await openTab(p, 'Rejoints'));
  }, { needs: async () => !!tabs.member });

  // Alice: 1 kill, 4 assists, no death; Bob: 3 kills, 1 death; Carl: 1 kill, 4 deaths.
  const CS2_LOG = [
    'L 12/20/2026 - 00:40:00: Loading map "de_dust2"',
    ...[1, 2, 3].map((i) => `L 12/20/2026 - 00:41:0${i}: "Bob<3><[U:1:1003]><CT>" [0 0 0] killed "Carl<4><[U:1:1004]><TERRORIST>" [10 10 0] with "ak47"`),
    'L 12/20/2026 - 00:42:00: "Carl<4><[U:1:1004]><TERRORIST>" [10 10 0] killed "Bob<3><[U:1:1003]><CT>" [0 0 0] with "glock"',
    'L 12/20/2026 - 00:43:00: "Alice<2><[U:1:1002]><CT>" [5 5 0] killed "Carl<4><[U:1:1004]><TERRORIST>" [10 10 0] with "m4a1"',
    ...[1, 2, 3, 4].map((i) => `L 12/20/2026 - 00:44:0${i}: "Alice<2><[U:1:1002]><CT>" assisted killing "Carl<4><[U:1:1004]><TERRORIST>"`),
  ].join('\n');
  let sftp = null;
  let cs2Party = '';
  const panelNeeds = commandsServed(h, ['group_party_create', 'party_sftp_config_set', 'party_sftp_config_get', 'party_ssh_exec']);
  const cs2Needs = commandsServed(h, ['cs2_stats_set', 'cs2_stats_for_party']);
  /** The names of the CS2 scoreboard's "Joueurs" view on the owner's client, best first. */
  const scoreboardOrder = async () => {
    const p = tabs.owner;
    const sectionsOf = p.locator('[data-testid="parties-pane"]:not([hidden]) [data-testid="server-sections"]');
    // Another section and back: the scoreboard reads the weights as it opens.
    await sectionsOf.locator('[role="tab"][data-section="players"]').click();
    await sectionsOf.locator('[role="tab"][data-section="stats"]').click();
    const board = sectionsOf.locator('[data-testid="cs2-scoreboard"]');
    await board.getByRole('button', { name: 'Joueurs', exact: true }).click();
    const rows = board.locator('table.qzn-live-table tbody tr');
    await rows.nth(2).waitFor({ timeout: 3 * T });
    return (await rows.locator('td:first-child').allTextContents()).map((t) => t.trim());
  };

  await test('the group owner\'s CS2 server party shows its scoreboard in the default order', async () => {
    sftp = await startSftp({ user: 'cs97', password: `cs97-${stamp}` });
    mkdirSync(join(sftp.root, 'game/csgo/logs'), { recursive: true });
    writeFileSync(join(sftp.root, 'game/csgo/logs/l0001.log'), `${CS2_LOG}\n`);
    const title = `CS2 ${stamp}`;
    await call('h1', 'group_party_create', { groupId, partyType: 'dedicated', title, gameSlug: 'cs2', capacity: null, connectionInfo: '127.0.0.1:27015', description: null, visibility: 'group' });
    cs2Party = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
    await call('h1', 'party_sftp_config_set', { partyId: Number(cs2Party), protocol: 'sftp', host: '127.0.0.1', port: sftp.port, username: sftp.user, basePath: '/', password: sftp.password });
    const p = tabs.owner;
    await p.bringToFront();
    await closeToasts(p);
    await openPartyServer(p, T, cs2Party);
    // Kills 2, assists 0.5, deaths 1: Bob 5, Alice 4, Carl -2.
    const order = await scoreboardOrder();
    assert(order.join() === 'Bob,Alice,Carl', `default order: ${order}`);
    await shotOf(p, '97-cs2-default-weights');
  }, { needs: async () => !!tabs.owner && (await panelNeeds()) });

  await test('weights stored by the owner reorder the scoreboard', async () => {
    const stored = await call('h1', 'cs2_stats_set', { groupId, config: { wKill: 1, wAssist: 2, wDeath: 1 } });
    assert(JSON.stringify(stored) === '{"wKill":1,"wAssist":2,"wDeath":1}', `stored weights: ${JSON.stringify(stored)}`);
    const read = await call('g4', 'cs2_stats_for_party', { partyId: Number(cs2Party) });
    assert(JSON.stringify(read) === JSON.stringify(stored), `weights read for the party: ${JSON.stringify(read)}`);
    // Kills 1, assists 2, deaths 1: Alice 9, Bob 2, Carl -3.
    const order = await scoreboardOrder();
    assert(order.join() === 'Alice,Bob,Carl', `order with the group's weights: ${order}`);
    await shotOf(tabs.owner, '97-cs2-group-weights');
  }, { needs: async () => !!cs2Party && (await cs2Needs()) });

  await sftp?.stop().catch(() => undefined);

  for (const t of Object.values(tabs)) await t?.close().catch(() => undefined);
}
