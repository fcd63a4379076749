// The turn-based and racing party games tried as new users would, one client
// process and page per player on one database. Two pages play a board game to
// "Fin de la kermesse !", each rolling when its button says so, and the ledger
// holds 5 and 2 gems once; three pages pass the drawing chain's albums
// (sentence, drawing, caption), read them and earn 5 gems each once; two pages
// hold "up" in a kart race and both cars move on both pages after the
// countdown; two pages move in the energy race and see each other.
import { budget, commandsServed, openClientAs, progressWatch, registerByCommand, roomLobbyHelpers, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function partyGames(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const people = { a: newAccount('p99a'), b: newAccount('p99b'), c: newAccount('p99c') };
  const tokens = {};
  const ids = {};
  const tabs = {};
  const lobby = ['create', 'join', 'lobby', 'start', 'leave'];
  const served = (prefix, more) => commandsServed(h, [...lobby, ...more].map((c) => `${prefix}_${c}`));
  const boardNeeds = served('kermesse', ['state', 'roll']);
  const drawingNeeds = served('gartic', ['state', 'submit', 'albums']);
  const kartNeeds = served('nitro', ['state', 'input']);
  const energyNeeds = served('rush', ['state', 'input']);
  const test = testWithShots(h, '99c-party-games', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  // A game's page moves on by itself (the other players' turns, its end):
  // what it shows is read without waiting for it, and a button gone between
  // two reads is tried again on the next pass rather than waited for.
  const textsNow = (loc) => loc.allInnerTexts();
  const clickNow = (loc) => loc.click({ timeout: budget(5000) }).then(() => true, () => false);
  const ledger = (who, reason, what = 'COUNT(*)') => sql(`SELECT ${what} FROM gems_ledger WHERE user_id = ${ids[who]} AND reason = '${reason}'`);

  const { openLobby, joinByCode: joinFrom } = roomLobbyHelpers(h);
  const createRoom = async (p, game) => {
    const room = await openLobby(p, game);
    await room.locator('[data-testid="room-create"]').click();
    const code = (await room.locator('[data-testid="room-code"]').innerText({ timeout: T })).trim().slice(0, 6);
    assert(/^[A-Z2-9]{6}$/.test(code), `room code "${code}"`);
    return { room, code };
  };
  const joinByCode = async (p, game, code) => {
    const room = await openLobby(p, game);
    await joinFrom(room, code);
    return room;
  };
  /** A's lobby lists everyone of `who`, then A starts. */
  const startWith = async (room, who) => {
    for (const k of who) await room.locator('[data-testid="room-member"]').filter({ hasText: people[k].pseudo }).waitFor({ timeout: T });
    await tabs.a.bringToFront();
    await room.locator('[data-testid="room-start"]').click();
  };
  const leave = async (keys, root, button) => {
    for (const k of keys) {
      const p = tabs[k];
      await p.bringToFront();
      await p.locator(`[data-testid="${button}"]`).click();
      await p.locator(`[data-testid="${root}"]`).waitFor({ state: 'detached', timeout: T });
    }
  };
  /** "seat:x,y;…" of a canvas, as a map of seat to position (A, the host, sits at 0 and B at 1). */
  const positions = async (canvas) => {
    const text = (await canvas.getAttribute('data-positions', { timeout: T })) ?? '';
    return new Map(text.split(';').filter(Boolean).map((e) => {
      const [id, xy] = e.split(':');
      const [x, y] = xy.split(',').map(Number);
      return [id, { x, y }];
    }));
  };

  await test('three players: A, B and C', async () => {
    for (const k of Object.keys(people)) ({ token: tokens[k], id: ids[k] } = await registerByCommand(h, sql, people[k]));
    tabs.a = await openClientAs(h, people.a, 'client-p99-a');
    tabs.b = await openClientAs(h, people.b, 'client-p99-b');
  }, { needs: async () => (await boardNeeds()) || (await drawingNeeds()) || (await kartNeeds()) || (await energyNeeds()) });

  await test('a board game between A and B ends on "Fin de la kermesse !" and pays 5 and 2 gems once', async () => {
    const { room, code } = await createRoom(tabs.a, 'kermesse');
    const roomId = sql(`SELECT id FROM kermesse_rooms WHERE code = '${code}' AND host_user = ${ids.a} ORDER BY id DESC LIMIT 1`);
    assert(/^\d+$/.test(roomId), `no board room: ${roomId}`);
    await joinByCode(tabs.b, 'kermesse', code);
    await startWith(room, ['b']);
    const views = ['a', 'b'].map((k) => tabs[k].locator('[data-testid="kermesse-match"]'));
    for (const v of views) await v.waitFor({ timeout: T });
    assert((await views[0].locator('[data-testid="kermesse-cell"]').count()) === 24, 'the board does not show 24 cells');
    await shotOf(tabs.a, '99c-kermesse-start');
    // Each page rolls when its button says so, until both read the end; the
    // game only stalls when no roll goes through for a while.
    const progress = progressWatch(60000);
    let rolls = 0;
    const done = async () => (await views[0].locator('[data-testid="kermesse-result"]').count()) > 0 && (await views[1].locator('[data-testid="kermesse-result"]').count()) > 0;
    while (!(await done())) {
      progress.see(rolls);
      assert(!progress.stalled(), `the game stood still after ${rolls} rolls`);
      for (const v of views) {
        const roll = v.locator('[data-testid="kermesse-roll"]');
        const [now] = await roll.evaluateAll((els) => els.map((e) => ({ on: !e.disabled, text: e.innerText })));
        if (now?.on && now.text.includes('Lancer le dé') && (await clickNow(roll))) {
          rolls += 1;
          if (rolls === 3) await shotOf(tabs.a, '99c-kermesse-playing');
        }
      }
      await sleep(250);
    }
    for (const v of views) await v.locator('[data-testid="kermesse-result"]').getByText('Fin de la kermesse !').waitFor({ timeout: T });
    const first = await views[0].locator('[data-testid="kermesse-rank"]').first().getAttribute('data-seat');
    assert(sql(`SELECT status FROM kermesse_rooms WHERE id = ${roomId}`) === 'done', 'the board room is not done');
    await until('both kermesse winnings', () => `${ledger('a', 'kermesse_win')} ${ledger('b', 'kermesse_win')}` === '1 1');
    // Nothing is paid twice afterwards.
    await sleep(1500);
    const paid = `${ledger('a', 'kermesse_win', "COALESCE(SUM(delta), 0)")} ${ledger('b', 'kermesse_win', "COALESCE(SUM(delta), 0)")}`;
    const rows = `${ledger('a', 'kermesse_win')} ${ledger('b', 'kermesse_win')}`;
    assert(rows === '1 1' && (paid === '5 2' || paid === '2 5'), `kermesse_win rows ${rows}, gems ${paid} (first seat ${first})`);
    await shotOf(tabs.a, '99c-kermesse-over-a');
    await shotOf(tabs.b, '99c-kermesse-over-b');
    await leave(['a', 'b'], 'kermesse-match', 'kermesse-leave');
  }, { needs: boardNeeds });

  await test('three pages pass the drawing chain: sentence, drawing, caption; the albums show and each earns 5 gems once', async () => {
    tabs.c = tabs.c ?? (await openClientAs(h, people.c, 'client-p99-c'));
    const { room, code } = await createRoom(tabs.a, 'drawrace');
    await joinByCode(tabs.b, 'drawrace', code);
    await joinByCode(tabs.c, 'drawrace', code);
    await startWith(room, ['b', 'c']);
    const keys = ['a', 'b', 'c'];
    const views = Object.fromEntries(keys.map((k) => [k, tabs[k].locator('[data-testid="gartic-match"]')]));
    for (const k of keys) await views[k].waitFor({ timeout: T });
    const handedIn = new Set();
    const albumsEverywhere = async () => {
      for (const k of keys) if (!(await views[k].locator('[data-testid="gartic-albums"]').count())) return false;
      return true;
    };
    // The chain moves as each page hands in and each round opens: it only
    // stalls when neither the entries nor any page's round or progress
    // change for a while. A page's round line goes when the chain ends,
    // which may be between two reads.
    const progress = progressWatch(60000);
    const shown = () => Promise.all(keys.map(async (k) => [await textsNow(views[k].locator('[data-testid="gartic-round"]')), await textsNow(views[k].locator('[data-testid="gartic-progress"]'))]));
    while (!(await albumsEverywhere())) {
      progress.see([handedIn.size, await shown()]);
      assert(!progress.stalled(), `the chain stood still (handed in: ${[...handedIn].join(', ')})`);
      for (const k of keys) {
        const p = tabs[k];
        const v = views[k];
        const [round = ''] = await textsNow(v.locator('[data-testid="gartic-round"]'));
        const submit = v.locator('[data-testid="gartic-submit"]');
        // A sentence's button waits for its text; a drawing's for nothing.
        if (!(await submit.count())) continue;
        const step = `${k}:${round}`;
        if (handedIn.has(step)) continue;
        await p.bringToFront();
        if (await v.locator('[data-testid="gartic-canvas"]').count()) {
          const box = await v.locator('[data-testid="gartic-canvas"]').boundingBox();
          await p.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.3);
          await p.mouse.down();
          for (let i = 1; i <= 12; i++) await p.mouse.move(box.x + box.width * (0.2 + i * 0.05), box.y + box.height * (0.3 + (i % 4) * 0.1));
          await p.mouse.up();
          if (k === 'b') await shotOf(p, '99c-gartic-drawing');
        } else {
          const seed = !(await v.locator('[data-testid="gartic-prev"]').count());
          await v.locator('[data-testid="gartic-text"]').fill(seed ? `Un chat de ${people[k].pseudo} fait du ski` : `Je vois ce que ${people[k].pseudo} devine`);
          if (k === 'c' && !seed) await shotOf(p, '99c-gartic-caption');
        }
        if (await clickNow(submit)) handedIn.add(step);
      }
      await sleep(400);
    }
    assert(handedIn.size === 9, `entries handed in: ${handedIn.size}`);
    for (const k of keys) {
      const albums = views[k].locator('[data-testid="gartic-album"]');
      await until(`${k} sees 3 albums`, async () => (await albums.count()) === 3, T);
      assert((await albums.first().locator('[data-testid="gartic-step"]').count()) === 3, 'an album does not hold 3 steps');
      assert((await albums.first().locator('[data-testid="gartic-step"][data-kind="image"]').count()) === 1, 'an album does not hold its drawing');
    }
    await shotOf(tabs.a, '99c-gartic-albums');
    await until('every finishing reward', () => keys.every((k) => ledger(k, 'drawrace_finish') !== '0'));
    // Nothing is paid twice afterwards.
    await sleep(2500);
    for (const k of keys) assert(ledger(k, 'drawrace_finish', "CONCAT(COUNT(*), ' ', COALESCE(SUM(delta), 0))") === '1 5', `${k}'s drawrace_finish: ${ledger(k, 'drawrace_finish', "CONCAT(COUNT(*), ' ', COALESCE(SUM(delta), 0))")}`);
    for (const k of keys) {
      await tabs[k].bringToFront();
      await views[k].locator('[data-testid="gartic-close"]').click();
      await views[k].waitFor({ state: 'detached', timeout: T });
    }
  }, { needs: drawingNeeds });

  await test('A and B hold "up" in a kart race: both cars move on both pages after the countdown', async () => {
    const { room, code } = await createRoom(tabs.a, 'nitro');
    await joinByCode(tabs.b, 'nitro', code);
    await startWith(room, ['b']);
    const canvases = ['a', 'b'].map((k) => tabs[k].locator('[data-testid="nitro-canvas"]'));
    for (const c of canvases) await c.waitFor({ timeout: T });
    await until('both pages draw two cars', async () => Number(await canvases[0].getAttribute('data-cars')) === 2 && Number(await canvases[1].getAttribute('data-cars')) === 2, T);
    const grid = await Promise.all(canvases.map(positions));
    await shotOf(tabs.a, '99c-nitro-grid');
    await until('the countdown ends', async () => (await tabs.a.locator('[data-testid="nitro-countdown"]').count()) === 0, budget(8000) + T);
    for (const k of ['a', 'b']) {
      await tabs[k].bringToFront();
      await tabs[k].keyboard.down('ArrowUp');
      await sleep(2500);
      await tabs[k].keyboard.up('ArrowUp');
    }
    const moved = (before, after, id) => {
      const [p, q] = [before.get(String(id)), after.get(String(id))];
      return !!p && !!q && Math.hypot(q.x - p.x, q.y - p.y) > 30;
    };
    let now = [];
    await until('both cars moved on both pages', async () => {
      now = await Promise.all(canvases.map(positions));
      return [0, 1].every((i) => [0, 1].every((seat) => moved(grid[i], now[i], seat)));
    }).catch(() => undefined);
    for (const [i, page] of ['A', 'B'].entries()) for (const seat of [0, 1]) assert(moved(grid[i], now[i], seat), `seat ${seat}'s car on ${page}'s page: ${JSON.stringify([...grid[i]])} then ${JSON.stringify([...now[i]])}`);
    await shotOf(tabs.a, '99c-nitro-race-a');
    await shotOf(tabs.b, '99c-nitro-race-b');
    await leave(['b', 'a'], 'nitro-match', 'nitro-leave');
  }, { needs: kartNeeds });

  await test('A and B move in the energy race and see each other', async () => {
    const { room, code } = await createRoom(tabs.a, 'rush');
    await joinByCode(tabs.b, 'rush', code);
    await startWith(room, ['b']);
    const canvases = ['a', 'b'].map((k) => tabs[k].locator('[data-testid="rush-canvas"]'));
    for (const c of canvases) await c.waitFor({ timeout: T });
    await until('both pages draw two players', async () => Number(await canvases[0].getAttribute('data-players')) === 2 && Number(await canvases[1].getAttribute('data-players')) === 2, T);
    await tabs.a.locator('[data-testid="rush-phase"]').getByText('Collecte').waitFor({ timeout: T });
    const start = await Promise.all(canvases.map(positions));
    // Each walks towards the centre: A from the top-left corner, B from the opposite side.
    for (const [k, keys] of [['a', ['ArrowRight', 'ArrowDown']], ['b', ['ArrowLeft', 'ArrowUp']]]) {
      await tabs[k].bringToFront();
      for (const key of keys) {
        await tabs[k].keyboard.down(key);
        await sleep(900);
        await tabs[k].keyboard.up(key);
      }
    }
    const moved = (before, after, id) => {
      const [p, q] = [before.get(String(id)), after.get(String(id))];
      return !!p && !!q && (p.x !== q.x || p.y !== q.y);
    };
    let now = [];
    await until('both players moved on both pages', async () => {
      now = await Promise.all(canvases.map(positions));
      return [0, 1].every((i) => [0, 1].every((seat) => moved(start[i], now[i], seat)));
    }).catch(() => undefined);
    for (const [i, page] of ['A', 'B'].entries()) for (const seat of [0, 1]) assert(moved(start[i], now[i], seat), `seat ${seat} on ${page}'s page: ${JSON.stringify([...start[i]])} then ${JSON.stringify([...now[i]])}`);
    await tabs.a.locator('[data-testid="rush-ranking"]').getByText(people.b.pseudo).waitFor({ timeout: T });
    await shotOf(tabs.a, '99c-rush-a');
    await shotOf(tabs.b, '99c-rush-b');
    await leave(['b', 'a'], 'rush-match', 'rush-leave');
  }, { needs: energyNeeds });
}
