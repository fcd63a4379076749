// The room games tried as new users would, on two client processes sharing one
// database. A opens a 1v1 shooter room of 2 rounds from the hub, B joins it by
// its code and sits under CT; A starts and both pages draw the arena, where
// B's moves reach A's page. The round clock gives round 1 to CT; in the next
// buy phase B buys the SMG and his money drops by 1200 once; round 2 ends the
// match: "+5 gems" on B's page only, one ledger row. Then a bomb-maze room on
// "Banquise": B drops a bomb and stays, falls, and A reads "Victoire !" with
// 3 gems paid once. The shooter is played with A's page in Japanese and B's in
// English: the weapons read in each page's language, and at 1280 × 800 the
// match dialog holds its buy row and its foot without scrolling.
import { budget, commandsServed, openClientAs, pickLanguageInSettings, registerByCommand, roomLobbyHelpers, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function roomGames(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const people = { a: newAccount('r99a'), b: newAccount('r99b') };
  const tokens = {};
  const ids = {};
  const tabs = {};
  const needs = commandsServed(h, ['tac2d_create', 'tac2d_join', 'tac2d_lobby', 'tac2d_start', 'tac2d_state', 'tac2d_input', 'tac2d_buy', 'tac2d_leave',
    'bombix_create', 'bombix_join', 'bombix_lobby', 'bombix_set_map', 'bombix_start', 'bombix_state', 'bombix_input', 'bombix_leave']);
  const test = testWithShots(h, '99b-room-games', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms) => waitUntil(h, what, check, ms);
  const ledger = (who, reason) => sql(`SELECT COUNT(*) FROM gems_ledger WHERE user_id = ${ids[who]} AND reason = '${reason}'`);

  const { openLobby, joinByCode } = roomLobbyHelpers(h);
  const attr = (locator, name) => locator.getAttribute(name, { timeout: T });
  /** Holds `key` on tab `p` for `ms`. */
  const hold = async (p, key, ms) => {
    await p.bringToFront();
    await p.keyboard.down(key);
    await sleep(ms);
    await p.keyboard.up(key);
  };

  await test('two players: A and B', async () => {
    for (const k of Object.keys(people)) ({ token: tokens[k], id: ids[k] } = await registerByCommand(h, sql, people[k]));
  }, { needs });

  let room = '';
  await test('A opens a 1v1 shooter room of 2 rounds, B joins by code and sits under CT', async () => {
    tabs.a = await openClientAs(h, people.a, 'client-r99-a');
    tabs.b = await openClientAs(h, people.b, 'client-r99-b');
    await pickLanguageInSettings(h, tabs.a, 'ja');
    await pickLanguageInSettings(h, tabs.b, 'en');
    const lobbyA = await openLobby(tabs.a, 'tac2d');
    await lobbyA.locator('[data-testid="tac2d-format-1"]').click();
    await lobbyA.locator('[data-testid="tac2d-rounds"]').fill('2');
    await lobbyA.locator('[data-testid="room-create"]').click();
    const code = (await lobbyA.locator('[data-testid="room-code"]').innerText({ timeout: T })).trim().slice(0, 6);
    assert(/^[A-Z2-9]{6}$/.test(code), `room code "${code}"`);
    room = sql(`SELECT CONCAT(id, ' ', team_size, ' ', target_rounds, ' ', status) FROM tac2d_rooms WHERE code = '${code}' AND host_user = ${ids.a}`);
    const [id, size, rounds, status] = room.split(' ');
    assert(size === '1' && rounds === '2' && status === 'open', `the room reads ${room}`);
    room = id;
    const lobbyB = await openLobby(tabs.b, 'tac2d');
    await joinByCode(lobbyB, ` ${code.toLowerCase()} `.trim());
    await lobbyB.locator('[data-testid="tac2d-team-CT"]').getByText(people.b.pseudo).waitFor({ timeout: T });
    await lobbyB.locator('[data-testid="room-waiting"]').waitFor({ timeout: T });
    // A's lobby poll brings B in within its 2 s period.
    await lobbyA.locator('[data-testid="tac2d-team-CT"]').getByText(people.b.pseudo).waitFor({ timeout: T });
    await shotOf(tabs.a, '99b-tac2d-lobby');
    assert(sql(`SELECT team FROM tac2d_members WHERE room_id = ${room} AND user_id = ${ids.b}`) === 'CT', 'B is not under CT');
  }, { needs });

  await test('A starts: both pages draw the arena and B\'s moves show on A\'s page', async () => {
    const [a, b] = [tabs.a, tabs.b];
    await a.locator('[data-testid="room-start"]').click();
    const canvasA = a.locator('[data-testid="tac2d-canvas"]');
    const canvasB = b.locator('[data-testid="tac2d-canvas"]');
    for (const c of [canvasA, canvasB]) await c.waitFor({ timeout: T });
    const players = async (c) => Number(await attr(c, 'data-players'));
    const end = Date.now() + T;
    while ((await players(canvasA)) !== 2 || (await players(canvasB)) !== 2) {
      assert(Date.now() < end, `players drawn: A ${await players(canvasA)}, B ${await players(canvasB)}`);
      await sleep(200);
    }
    // Moves act in the live phase: wait for it, then B walks left.
    await b.locator('[data-testid="tac2d-phase"]').getByText('Live', { exact: false }).waitFor({ timeout: budget(8000) + T });
    // The state names the weapons in French: each page names them in its language.
    await b.locator('[data-testid="tac2d-weapon"]').getByText('Pistol', { exact: true }).waitFor({ timeout: T });
    await a.locator('[data-testid="tac2d-weapon"]').getByText('ピストル', { exact: true }).waitFor({ timeout: T });
    const seenByA = async () => (await attr(canvasA, 'data-positions')).split(';').find((e) => e.startsWith(`${ids.b}:`));
    const before = await seenByA();
    await hold(b, 'KeyA', 900);
    const x = (e) => Number(e.split(':')[1].split(',')[0]);
    let after = null;
    await until(`B on A's page moving left from ${before}`, async () => {
      after = await seenByA();
      return !!(before && after && x(after) < x(before) - 20);
    }, T);
    await shotOf(a, '99b-tac2d-live-a');
    await shotOf(b, '99b-tac2d-live-b');
  }, { needs: async () => !!room });

  await test('the clock gives round 1 to CT; in the next buy phase B buys the SMG once', async () => {
    const b = tabs.b;
    await b.locator('[data-testid="tac2d-round-over"]').getByText('Defenders (CT)', { exact: false }).waitFor({ timeout: budget(50000) });
    await shotOf(b, '99b-tac2d-round-over');
    // Round 2's buy phase: 5 s to buy.
    const weapons = b.locator('[data-testid="tac2d-weapons"]');
    await weapons.waitFor({ timeout: budget(8000) });
    const names = await weapons.locator('button').allInnerTexts();
    assert(names.join(' | ') === 'Pistol · $0 · equipped | SMG · $1200 | Rifle · $2700 | AWP · $4750', `B's buy row reads ${names.join(' | ')}`);
    // A's page, in Japanese, holds the buy row and the foot inside its dialog
    // and the 1280 × 800 window, with nothing to scroll.
    const a = tabs.a;
    await a.locator('[data-testid="tac2d-weapons"]').waitFor({ timeout: T });
    const fit = await a.locator('[data-testid="tac2d-match"]').evaluate((match) => {
      const dialog = match.closest('[role="dialog"]');
      const box = dialog.getBoundingClientRect();
      const parts = [...match.querySelectorAll('[data-testid="tac2d-weapons"] button, [data-testid="tac2d-leave"]')].map((e) => e.getBoundingClientRect());
      return { scrolls: dialog.scrollHeight > dialog.clientHeight + 1, bottom: box.bottom, window: window.innerHeight, lowest: Math.max(...parts.map((r) => r.bottom)), parts: parts.length };
    });
    await shotOf(a, '99b-tac2d-buy-ja');
    assert(fit.parts === 5 && !fit.scrolls && fit.lowest <= fit.bottom && fit.bottom <= fit.window,
      `A's match dialog at ${fit.window} px: buttons down to ${fit.lowest}, dialog bottom ${fit.bottom}, scrolls ${fit.scrolls}`);
    const money = async () => Number(await attr(b.locator('[data-testid="tac2d-money"]'), 'data-money'));
    const had = await money();
    assert(had === 3800, `B's money after a won round: ${had}`);
    await b.bringToFront();
    await weapons.locator('[data-testid="tac2d-buy-1"]').click();
    const end = Date.now() + budget(4000);
    while ((await money()) === had) {
      assert(Date.now() < end, 'the purchase never showed');
      await sleep(100);
    }
    await sleep(1500);
    assert((await money()) === had - 1200, `B's money after the SMG: ${await money()}`);
    await b.locator('[data-testid="tac2d-weapon"]').getByText('SMG').waitFor({ timeout: T });
    await shotOf(b, '99b-tac2d-bought');
  }, { needs: async () => !!room });

  await test('round 2 ends the match: "+5 gems" on B\'s page only, one ledger row', async () => {
    const [a, b] = [tabs.a, tabs.b];
    const overB = b.locator('[data-testid="tac2d-match-over"]');
    await overB.waitFor({ timeout: budget(55000) });
    await overB.locator('[data-testid="tac2d-gems"]').getByText('+5 gems').waitFor({ timeout: T });
    const overA = a.locator('[data-testid="tac2d-match-over"]');
    await overA.waitFor({ timeout: T });
    assert((await overA.locator('[data-testid="tac2d-gems"]').count()) === 0, 'A, who lost, reads "+5 gems"');
    await until('no tac2d_win row for B', () => ledger('b', 'tac2d_win') === '1', T);
    await sleep(1500);
    assert(ledger('b', 'tac2d_win') === '1' && ledger('a', 'tac2d_win') === '0', `tac2d_win rows: B ${ledger('b', 'tac2d_win')}, A ${ledger('a', 'tac2d_win')}`);
    assert(sql(`SELECT status FROM tac2d_rooms WHERE id = ${room}`) === 'done', 'the paid room is not done');
    await shotOf(a, '99b-tac2d-over-a');
    await shotOf(b, '99b-tac2d-over-b');
    for (const p of [b, a]) {
      await p.bringToFront();
      await p.locator('[data-testid="tac2d-leave"]').click();
      await p.locator('[data-testid="tac2d-match"]').waitFor({ state: 'detached', timeout: T });
    }
  }, { needs: async () => !!room });

  let maze = '';
  await test('a bomb-maze room on "Banquise": B drops a bomb and stays, falls, and A wins 3 gems once', async () => {
    const [a, b] = [tabs.a, tabs.b];
    for (const p of [a, b]) if ((await p.getAttribute('html', 'lang')) !== 'fr') await pickLanguageInSettings(h, p, 'fr');
    const lobbyA = await openLobby(a, 'bombix');
    await lobbyA.locator('[data-testid="room-create"]').click();
    const code = (await lobbyA.locator('[data-testid="room-code"]').innerText({ timeout: T })).trim().slice(0, 6);
    await lobbyA.locator('[data-testid="bombix-biome-banquise"]').click();
    await until('the room is not on Banquise', () => sql(`SELECT biome FROM bombix_rooms WHERE code = '${code}' AND host_user = ${ids.a} ORDER BY id DESC LIMIT 1`) === 'banquise', T);
    maze = sql(`SELECT id FROM bombix_rooms WHERE code = '${code}' AND host_user = ${ids.a} ORDER BY id DESC LIMIT 1`);
    const lobbyB = await openLobby(b, 'bombix');
    await joinByCode(lobbyB, code);
    await lobbyB.locator('[data-testid="bombix-biome-banquise"][aria-pressed="true"]').waitFor({ timeout: T });
    await lobbyA.locator('[data-testid="room-member"]').filter({ hasText: people.b.pseudo }).waitFor({ timeout: T });
    await shotOf(a, '99b-bombix-lobby');
    await a.bringToFront();
    await lobbyA.locator('[data-testid="room-start"]').click();
    const canvasA = a.locator('[data-testid="bombix-canvas"]');
    const canvasB = b.locator('[data-testid="bombix-canvas"]');
    for (const c of [canvasA, canvasB]) await c.waitFor({ timeout: T });
    // B drops a bomb where he stands and waits for it.
    await b.bringToFront();
    await b.keyboard.press('Space');
    const result = a.locator('[data-testid="bombix-result"]');
    await result.getByText('Victoire !').waitFor({ timeout: budget(15000) });
    await result.getByText('+3 gems 💎').waitFor({ timeout: T });
    await b.locator('[data-testid="bombix-result"]').getByText(`${people.a.pseudo} gagne la partie`, { exact: false }).waitFor({ timeout: T });
    await until('no bombix_win row for A', () => ledger('a', 'bombix_win') === '1', T);
    await sleep(1500);
    assert(ledger('a', 'bombix_win') === '1' && ledger('b', 'bombix_win') === '0', `bombix_win rows: A ${ledger('a', 'bombix_win')}, B ${ledger('b', 'bombix_win')}`);
    assert(sql(`SELECT status FROM bombix_rooms WHERE id = ${maze}`) === 'done', 'the finished maze room is not done');
    await shotOf(a, '99b-bombix-won');
    await shotOf(b, '99b-bombix-lost');
    for (const p of [b, a]) {
      await p.bringToFront();
      await p.locator('[data-testid="bombix-leave"]').click();
      await p.locator('[data-testid="bombix-match"]').waitFor({ state: 'detached', timeout: T });
    }
  }, { needs: async () => !!tabs.b });
}
