// The football manager tried as new users would, one client process and page
// per player on one database. A creates a league with his club, B joins it by
// its code, both lobbies list the two clubs and A starts the season; B plays
// both match days from the calendar and both pages show the same table; A
// watches a replay count its score up; B puts a footballer on sale, A offers,
// B accepts and both squads change; A closes the season, his or B's owner
// account gains 10 gems once and season 2 is drawn.
import { budget, commandsServed, openClientAs, registerByCommand, roomLobbyHelpers, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function football(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const people = { a: newAccount('p99fa'), b: newAccount('p99fb') };
  const ids = {};
  const tabs = {};
  const clubs = { a: 'Qu3nzo FC', b: `Potes ${Date.now().toString(36).slice(-4)}` };
  const league = { id: '', code: '' };
  const needs = commandsServed(h, [
    'kopa_create_league', 'kopa_join_league', 'kopa_lobby', 'kopa_start_season', 'kopa_my_club', 'kopa_fixtures', 'kopa_standings',
    'kopa_play_due_matches', 'kopa_match_replay', 'kopa_transfer_market', 'kopa_list_player', 'kopa_make_offer', 'kopa_respond_offer',
    'kopa_advance_season',
  ]);
  const clients = () => async () => !!(tabs.a && tabs.b) && (await needs());
  const ready = () => async () => !!league.id && (await clients()());
  const test = testWithShots(h, '99d-football', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const { openHub } = roomLobbyHelpers(h);

  const openLobby = async (p) => {
    const hub = await openHub(p);
    await hub.locator('[data-testid="minigames-tab-party"]').click();
    await hub.locator('[data-testid="minigame-play-zarezavadiv"]').click();
    const lobby = p.locator('[data-testid="kopa-lobby"]');
    await lobby.waitFor({ timeout: T });
    return lobby;
  };
  const manager = (k) => tabs[k].locator('[data-testid="kopa-manager"]');
  const openTab = async (k, tab) => {
    await tabs[k].bringToFront();
    const m = manager(k);
    await m.locator(`[data-testid="kopa-tab-${tab}"]`).click();
    await m.locator(`[data-testid="kopa-tab-${tab}"][aria-selected="true"]`).waitFor({ timeout: T });
    return m;
  };
  const clubId = (k) => sql(`SELECT id FROM kopa_clubs WHERE league_id = ${league.id} AND user_id = ${ids[k]}`);
  const standingsOf = async (k) => {
    const m = await openTab(k, 'calendar');
    await m.locator('[data-testid="kopa-subtab-standings"]').click();
    const rows = m.locator('[data-testid="kopa-standing"]');
    await rows.nth(1).waitFor({ timeout: T });
    const out = [];
    for (let i = 0; i < (await rows.count()); i++) {
      const row = rows.nth(i);
      out.push(`${await row.getAttribute('data-rank')}:${await row.getAttribute('data-club-id')}:${(await row.locator('[data-testid="kopa-standing-points"]').innerText()).trim()}`);
    }
    return out.join(' ');
  };

  await test('two players: A and B, each on his own client', async () => {
    for (const k of Object.keys(people)) ({ id: ids[k] } = await registerByCommand(h, sql, people[k]));
    tabs.a = await openClientAs(h, people.a, 'client-p99f-a');
    tabs.b = await openClientAs(h, people.b, 'client-p99f-b');
  }, { needs });

  await test('A creates "Ligue des potes" with "Qu3nzo FC"; B joins by its code; both lobbies list two clubs', async () => {
    const lobbyA = await openLobby(tabs.a);
    await shotOf(tabs.a, '99d-lobby-menu');
    await lobbyA.locator('[data-testid="kopa-menu-create"]').click();
    // Too short a name is refused before anything is sent.
    await lobbyA.locator('[data-testid="kopa-league-name"]').fill(' L ');
    await lobbyA.locator('[data-testid="kopa-club-name"]').fill(clubs.a);
    await lobbyA.locator('[data-testid="kopa-submit"]').click();
    await lobbyA.locator('[data-testid="kopa-lobby-error"]').getByText('Donne un nom à la ligue et à ton club (2 caractères min).').waitFor({ timeout: T });
    await lobbyA.locator('[data-testid="kopa-league-name"]').fill('Ligue des potes');
    await lobbyA.locator('[data-testid="kopa-submit"]').click();
    const roomA = lobbyA.locator('[data-testid="kopa-room"]');
    await roomA.waitFor({ timeout: T });
    league.id = await roomA.getAttribute('data-league-id');
    league.code = (await roomA.locator('[data-testid="kopa-room-code"]').innerText()).trim();
    assert(/^[A-Z2-9]{6}$/.test(league.code), `league code "${league.code}"`);
    assert(sql(`SELECT CONCAT(name, '|', host_user, '|', status, '|', max_clubs) FROM kopa_leagues WHERE id = ${league.id}`) === `Ligue des potes|${ids.a}|open|20`, 'the league row');
    assert(sql(`SELECT COUNT(*) FROM kopa_players p JOIN kopa_clubs c ON c.id = p.club_id WHERE c.league_id = ${league.id} AND c.user_id = ${ids.a}`) === '18', "A's club has not 18 footballers");

    const lobbyB = await openLobby(tabs.b);
    await lobbyB.locator('[data-testid="kopa-menu-code"]').click();
    await lobbyB.locator('[data-testid="kopa-code"]').fill(league.code.toLowerCase());
    await lobbyB.locator('[data-testid="kopa-club-name"]').fill(clubs.b);
    await lobbyB.locator('[data-testid="kopa-submit"]').click();
    const roomB = lobbyB.locator('[data-testid="kopa-room"]');
    await roomB.waitFor({ timeout: T });
    assert((await roomB.getAttribute('data-league-id')) === league.id, 'B is in another league');
    for (const room of [roomA, roomB]) {
      await room.locator('[data-testid="kopa-club-count"]').getByText('2/20').waitFor({ timeout: T });
      await room.locator('[data-testid="kopa-room-club"]').filter({ hasText: clubs.a }).waitFor({ timeout: T });
      await room.locator('[data-testid="kopa-room-club"]').filter({ hasText: clubs.b }).waitFor({ timeout: T });
    }
    assert((await roomB.locator('[data-testid="kopa-room-club"][data-me="true"]').innerText()).includes(clubs.b), "B's own club is not marked");
    assert((await roomB.locator('[data-testid="kopa-start"]').count()) === 0, 'B, not the host, may start');
    await shotOf(tabs.a, '99d-lobby-a');
    await shotOf(tabs.b, '99d-lobby-b');
  }, { needs: clients() });

  await test('A starts the season: both clubs reach their manager, and two match days are drawn', async () => {
    await tabs.a.bringToFront();
    await tabs.a.locator('[data-testid="kopa-start"]').click();
    for (const k of ['a', 'b']) {
      await manager(k).waitFor({ timeout: T + budget(4000) });
      assert((await manager(k).getAttribute('data-league-id')) === league.id, `${k}'s manager shows another league`);
    }
    assert(sql(`SELECT CONCAT(status, '|', season_no) FROM kopa_leagues WHERE id = ${league.id}`) === 'running|1', 'the league is not running');
    assert(sql(`SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT round_no)) FROM kopa_fixtures WHERE league_id = ${league.id} AND season_no = 1`) === '2|2', 'two clubs do not give two rounds');
    await manager('a').locator('[data-testid="kopa-club-title"]').getByText(clubs.a).waitFor({ timeout: T });
    await manager('a').locator('[data-testid="kopa-next-fixture"]').getByText(clubs.b).waitFor({ timeout: T });
    await shotOf(tabs.a, '99d-manager-dashboard-a');
    await openTab('a', 'squad');
    assert((await manager('a').locator('[data-testid="kopa-player"]').count()) === 18, "A's squad tab does not list 18 footballers");
    await shotOf(tabs.a, '99d-manager-squad-a');
  }, { needs: ready() });

  await test('B plays days 1 and 2 from the calendar; both pages show the same table', async () => {
    const m = await openTab('b', 'calendar');
    await m.locator('[data-testid="kopa-round"][data-round="1"][data-next="true"]').waitFor({ timeout: T });
    await shotOf(tabs.b, '99d-calendar-before');
    for (const day of [1, 2]) {
      const play = m.locator('[data-testid="kopa-play-round"]');
      await play.getByText(`Jouer J${day}`).waitFor({ timeout: T });
      await play.click();
      await m.locator('[data-testid="kopa-play-message"]').getByText(`Journée ${day} jouée`, { exact: false }).waitFor({ timeout: T });
    }
    await m.locator('[data-testid="kopa-play-round"]').getByText('Saison finie').waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ${league.id} AND season_no = 1 AND status = 'scheduled'`) === '0', 'a fixture is still scheduled');
    // Each played fixture shows its stored score.
    const played = sql(`SELECT id, home_goals, away_goals FROM kopa_fixtures WHERE league_id = ${league.id} AND season_no = 1 ORDER BY round_no`).split('\n').map((l) => l.split('\t'));
    for (const [id, hg, ag] of played) {
      const score = (await m.locator(`[data-testid="kopa-fixture"][data-fixture-id="${id}"] [data-testid="kopa-fixture-score"]`).innerText()).replace(/\s/g, '');
      assert(score.startsWith(`${hg}-${ag}`), `fixture ${id} shows ${score}, stored ${hg}-${ag}`);
    }
    await shotOf(tabs.b, '99d-calendar-played');
    const tableB = await standingsOf('b');
    const tableA = await standingsOf('a');
    assert(tableA === tableB, `the tables differ: A ${tableA}, B ${tableB}`);
    assert(tableA.split(' ').length === 2, `the table: ${tableA}`);
    await shotOf(tabs.a, '99d-standings-a');
  }, { needs: ready() });

  await test('A opens a replay: the minute runs to 90 and the score counts up to the stored one', async () => {
    const m = await openTab('a', 'calendar');
    await m.locator('[data-testid="kopa-subtab-fixtures"]').click();
    const [id, hg, ag] = sql(`SELECT id, home_goals, away_goals FROM kopa_fixtures WHERE league_id = ${league.id} AND season_no = 1 AND status = 'played' ORDER BY home_goals + away_goals DESC, id LIMIT 1`).split('\t');
    assert(/^\d+$/.test(id ?? ''), 'no played fixture to replay');
    await m.locator(`[data-testid="kopa-fixture"][data-fixture-id="${id}"]`).click();
    const replay = m.locator(`[data-testid="kopa-replay"][data-fixture-id="${id}"]`);
    await replay.waitFor({ timeout: T });
    await sleep(1500);
    await shotOf(tabs.a, '99d-replay-running');
    await until('the replay reaching minute 90', async () => (await replay.getAttribute('data-minute')) === '90', budget(15000));
    const score = (await replay.locator('[data-testid="kopa-replay-score"]').innerText()).replace(/\s/g, '');
    assert(score === `${hg}-${ag}`, `the replay ends on ${score}, stored ${hg}-${ag}`);
    const goals = Number(sql(`SELECT COUNT(*) FROM kopa_match_events WHERE fixture_id = ${id} AND type = 'goal'`));
    assert(goals === Number(hg) + Number(ag), `${goals} goal events for ${hg}-${ag}`);
    await replay.locator('[data-testid="kopa-replay-toggle"]').getByText('Revoir').waitFor({ timeout: T });
    await shotOf(tabs.a, '99d-replay-end');
    await replay.locator('[data-testid="kopa-replay-back"]').click();
    await m.locator('[data-testid="kopa-fixture"]').first().waitFor({ timeout: T });
  }, { needs: ready() });

  await test('B puts a footballer on sale, A offers, B accepts: the footballer and the fee move once', async () => {
    const mb = await openTab('b', 'market');
    const mine = mb.locator('[data-testid="kopa-market-mine"][data-for-sale="false"]').first();
    await mine.waitFor({ timeout: T });
    const playerId = await mine.getAttribute('data-player-id');
    await mine.locator('[data-testid="kopa-sell"]').click();
    await mb.locator('[data-testid="kopa-price-input"]').fill('1000');
    await mb.locator('[data-testid="kopa-price-confirm"]').click();
    await mb.locator('[data-testid="kopa-market-message"]').getByText('Joueur mis en vente.').waitFor({ timeout: T });
    assert(sql(`SELECT CONCAT(for_sale, '|', asking_price_cents) FROM kopa_players WHERE id = ${playerId}`) === '1|100000', 'the listing row');
    await shotOf(tabs.b, '99d-market-listed');

    const ma = await openTab('a', 'market');
    const listing = ma.locator(`[data-testid="kopa-listing"][data-player-id="${playerId}"]`);
    await listing.waitFor({ timeout: T });
    await listing.locator('[data-testid="kopa-offer-open"]').click();
    await ma.locator('[data-testid="kopa-fee-input"]').fill('1200');
    await ma.locator('[data-testid="kopa-fee-confirm"]').click();
    await ma.locator('[data-testid="kopa-market-message"]').getByText('Offre envoyée.').waitFor({ timeout: T });
    await listing.locator('[data-testid="kopa-offer-open"]').getByText('Revoir l’offre').waitFor({ timeout: T });
    const stored = sql(`SELECT CONCAT(fee_cents, '|', status, '|', from_club_id, '|', to_club_id) FROM kopa_transfers WHERE player_id = ${playerId}`);
    assert(stored === `120000|offered|${clubId('b')}|${clubId('a')}`, `the offer row: ${stored}`);
    await shotOf(tabs.a, '99d-market-offered');

    const budget = (k) => Number(sql(`SELECT budget_cents FROM kopa_clubs WHERE id = ${clubId(k)}`));
    const before = { a: budget('a'), b: budget('b') };
    // B sees the offer once his market is read again, as a user opening the tab would.
    await openTab('b', 'dashboard');
    const mb2 = await openTab('b', 'market');
    const offer = mb2.locator('[data-testid="kopa-offer"]').first();
    await offer.waitFor({ timeout: T });
    await shotOf(tabs.b, '99d-market-offer-received');
    await offer.locator('[data-testid="kopa-offer-accept"]').click();
    await mb2.locator('[data-testid="kopa-market-message"]').getByText('Transfert conclu.').waitFor({ timeout: T });
    assert(sql(`SELECT club_id FROM kopa_players WHERE id = ${playerId}`) === clubId('a'), 'the footballer did not move to A');
    assert(sql(`SELECT status FROM kopa_transfers WHERE player_id = ${playerId} ORDER BY id DESC LIMIT 1`) === 'accepted', 'the offer is not accepted');
    assert((await mb2.locator(`[data-testid="kopa-market-mine"][data-player-id="${playerId}"]`).count()) === 0, "B's market still lists the footballer");
    await shotOf(tabs.b, '99d-market-accepted');
    const moved = { a: budget('a') - before.a, b: budget('b') - before.b };
    assert(moved.a === -120000 && moved.b === 120000, `the fee moved ${moved.a} / ${moved.b}`);
    assert(sql(`SELECT COUNT(*) FROM kopa_ledger WHERE club_id IN (${clubId('a')}, ${clubId('b')}) AND reason IN ('transfer_in', 'transfer_out')`) === '2', 'not one ledger row a side');
    await openTab('b', 'squad');
    await until("B's squad listing 17 footballers", async () => (await manager('b').locator('[data-testid="kopa-player"]').count()) === 17);
    const squadA = await openTab('a', 'squad');
    await openTab('a', 'dashboard');
    await openTab('a', 'squad');
    await until("A's squad listing 19 footballers", async () => (await squadA.locator('[data-testid="kopa-player"]').count()) === 19);
    await squadA.locator(`[data-testid="kopa-player"][data-player-id="${playerId}"]`).waitFor({ timeout: T });
    await shotOf(tabs.a, '99d-squad-after-transfer');
  }, { needs: ready() });

  await test('A closes the season: "Champion : …", the owner gains 10 gems once, and season 2 is drawn', async () => {
    const m = await openTab('a', 'calendar');
    await m.locator('[data-testid="kopa-subtab-fixtures"]').click();
    const gems = () => sql(`SELECT COALESCE(SUM(delta), 0) FROM gems_ledger WHERE reason = 'kopa_champion' AND user_id IN (${ids.a}, ${ids.b})`);
    assert(gems() === '0', 'a champion was paid before the close');
    await m.locator('[data-testid="kopa-close-season"]').click();
    const result = m.locator('[data-testid="kopa-close-result"]');
    await result.getByText('Champion : ', { exact: false }).waitFor({ timeout: T });
    assert(sql(`SELECT season_no FROM kopa_leagues WHERE id = ${league.id}`) === '2', 'the league is not in season 2');
    const champion = sql(`SELECT champion_club_id FROM kopa_seasons WHERE league_id = ${league.id} AND season_no = 1`);
    const owner = sql(`SELECT user_id FROM kopa_clubs WHERE id = ${champion}`);
    assert(sql(`SELECT CONCAT(COUNT(*), '|', SUM(delta)) FROM gems_ledger WHERE reason = 'kopa_champion' AND user_id = ${owner}`) === '1|10', "the champion's owner was not paid 10 gems once");
    assert((await result.innerText()).includes(sql(`SELECT name FROM kopa_clubs WHERE id = ${champion}`)), 'the result does not name the champion');
    assert(sql(`SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ${league.id} AND season_no = 2 AND status = 'scheduled'`) === '2', 'season 2 has not its fixtures');
    await m.locator('[data-testid="kopa-season-no"][data-season="2"]').waitFor({ timeout: T });
    await m.locator('[data-testid="kopa-play-round"]').getByText('Jouer J1').waitFor({ timeout: T });
    assert((await m.locator('[data-testid="kopa-close-season"]').count()) === 0, 'the close stays offered with a season to play');
    await shotOf(tabs.a, '99d-season-closed');
    assert(gems() === '10', 'more than one prize');
  }, { needs: ready() });

  await test('B closes the dialog with Escape and comes back to his club from the league list', async () => {
    const p = tabs.b;
    await p.bringToFront();
    for (let i = 0; i < 3 && (await manager('b').count()); i++) await p.keyboard.press('Escape');
    await manager('b').waitFor({ state: 'detached', timeout: T });
    const lobby = await openLobby(p);
    await lobby.locator(`[data-testid="kopa-my-league"][data-league-id="${league.id}"]`).click();
    await manager('b').waitFor({ timeout: T });
    await manager('b').locator('[data-testid="kopa-club-title"]').getByText(clubs.b).waitFor({ timeout: T });
    await shotOf(p, '99d-back-to-club');
  }, { needs: ready() });
}
