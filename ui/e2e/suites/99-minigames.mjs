// Mini-games tried as new users would, on two client processes sharing one
// database. A plays Snake to a first score: the frame reads "Top 1 mondial"
// and "+5 gems", A stands in the world top ten and the play-time record is
// closed with the frame. B opens a private tic-tac-toe game, A joins by its
// code and wins: B reads "Mise cédée à", A "+10 💎" once the ledger holds it,
// one ledger row each. Quick match pairs them for reversi. A imports C's
// quiz theme and starts Quiz Time with it against B: C gets his gem once.
// Last, the hub's country leaderboard lists A.
import { budget, callerWith, closeToasts, commandsServed, openClientAs, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function miniGames(h) {
  const { backend, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const people = { a: newAccount('m99a'), b: newAccount('m99b'), c: newAccount('m99c') };
  const tokens = {};
  const ids = {};
  const tabs = {};
  const needs = commandsServed(h, ['minigame_score_submit', 'minigame_leaderboard', 'minigame_session_start', 'minigame_session_end', 'minigame_net_create',
    'minigame_net_join_code', 'minigame_net_quick_join', 'minigame_net_push', 'minigame_net_pull', 'minigame_duel_settle', 'quiz_theme_creator_reward']);
  const test = testWithShots(h, '99-minigames', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const call = callerWith(h, tokens);
  const until = (what, check, ms) => waitUntil(h, what, check, ms);
  const ledger = (who, reason, ref) => sql(`SELECT COUNT(*) FROM gems_ledger WHERE user_id = ${ids[who]} AND reason = '${reason}'${ref ? ` AND ref_id = '${ref}'` : ''}`);

  /** The Mini-Games scope on tab `p`, its hub shown. */
  const openHub = async (p) => {
    await p.bringToFront();
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="minigames"]');
    const hub = p.locator('[data-testid="minigames-hub"]');
    await hub.waitFor({ timeout: T });
    return hub;
  };
  /** The 1-v-1 room dialog of `game` opened from its card. */
  const openRoom = async (p, game) => {
    const hub = await openHub(p);
    await hub.locator(`[data-testid="minigame-play-${game}"]`).click();
    const dialog = p.locator(`[data-testid="room-dialog"][data-game="${game}"]`);
    await dialog.waitFor({ timeout: T });
    return dialog;
  };

  /** Leaves the duel shown on `p` by its frame's "Quitter". */
  const leaveDuel = async (p) => {
    const frame = p.locator('[data-testid="duel-frame"]');
    if ((await frame.count()) === 0) return;
    await p.bringToFront();
    await frame.locator('[data-testid="duel-quit"]').first().click();
    await frame.waitFor({ state: 'detached', timeout: T });
  };

  await test('three players with a profile in France: A, B and C', async () => {
    for (const k of Object.keys(people)) {
      ({ token: tokens[k], id: ids[k] } = await registerByCommand(h, sql, people[k]));
      await call(k, 'profile_save', { data: { country: 'France', city: 'Lyon', country_code: 'FR' } });
    }
  }, { needs });

  await test('A plays Snake to a first score: "Top 1 mondial", +5 gems, A in the top ten, the play time closed with the frame', async () => {
    tabs.a = await openClientAs(h, people.a, 'client-m99-a');
    const p = tabs.a;
    const hub = await openHub(p);
    await hub.locator('[data-testid="minigame-play-snake"]').click();
    const frame = p.locator('[data-testid="solo-frame"][data-game="snake"]');
    await frame.waitFor({ timeout: T });
    const board = frame.locator('[data-testid="solo-game-snake"]');
    await board.waitFor({ timeout: T });
    // Steer to the apple: along its column first, then along its row; once
    // the first apple is eaten, leave the snake to run into a wall.
    const key = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
    const end = Date.now() + budget(20000);
    while (Date.now() < end && (await board.count()) > 0) {
      const [over, score, head, apple, dir] = await board.evaluate((el) => [el.dataset.over, el.dataset.score, el.dataset.head, el.dataset.apple, el.dataset.dir]).catch(() => ['true']);
      if (over === 'true' || Number(score) > 0) break;
      if (head && apple) {
        const [hx, hy] = head.split(',').map(Number);
        const [ax, ay] = apple.split(',').map(Number);
        let want = null;
        if (hy !== ay) want = hy > ay ? 'up' : 'down';
        else if (hx !== ax) want = hx > ax ? 'left' : 'right';
        const opposite = { up: 'down', down: 'up', left: 'right', right: 'left' };
        if (want && want !== dir) {
          if (opposite[want] === dir) await p.keyboard.press(want === 'up' || want === 'down' ? key.left : key.up);
          else await p.keyboard.press(key[want]);
        }
      }
      await sleep(40);
    }
    // The result card takes the board's place once the snake hits a wall.
    const result = frame.locator('[data-testid="frame-result"]');
    await result.waitFor({ timeout: budget(20000) });
    const scored = Number((await result.locator('[data-testid="frame-result-score"]').innerText()).replace(/\D/g, ''));
    assert(scored > 0, `the snake ate nothing (${scored})`);
    await result.getByText('Top 1 mondial').waitFor({ timeout: T });
    await result.locator('[data-testid="frame-gems-toast"]').filter({ hasText: '+5' }).waitFor({ timeout: T });
    await frame.locator('[data-testid="frame-top-ten"]').getByText(people.a.pseudo).waitFor({ timeout: T });
    await shotOf(p, '99-snake-top1');
    assert(ledger('a', 'minigame_top1', 'snake') === '1', `A's snake rewards: ${ledger('a', 'minigame_top1', 'snake')}`);
    assert(sql(`SELECT COUNT(*) FROM minigame_scores WHERE user_id = ${ids.a} AND game = 'snake' AND score > 0`) === '1', 'no snake score row for A');
    assert(sql(`SELECT COUNT(*) FROM minigame_playtime WHERE user_id = ${ids.a} AND game = 'snake'`) === '1', 'no play-time row for A');
    await frame.locator('[data-testid="frame-library"]').click();
    await frame.waitFor({ state: 'detached', timeout: T });
    await until('the play-time row was not closed', () => sql(`SELECT COUNT(*) FROM minigame_playtime WHERE user_id = ${ids.a} AND game = 'snake' AND ended_at IS NOT NULL AND duration_ms > 0`) === '1', T);
  }, { needs: async () => !!ids.a && (await needs()) });

  let tttSession = '';
  await test('B opens a private tic-tac-toe game, A joins by code and wins: B reads "Mise cédée à", A "+10 💎" once the ledger holds it', async () => {
    tabs.b = await openClientAs(h, people.b, 'client-m99-b');
    const b = tabs.b;
    const a = tabs.a;
    const roomB = await openRoom(b, 'tictactoe');
    await roomB.locator('[data-testid="room-create"]').click();
    const code = (await roomB.locator('[data-testid="room-code"]').innerText({ timeout: T })).trim().slice(0, 6);
    assert(/^[A-Z2-9]{6}$/.test(code), `room code "${code}"`);
    tttSession = sql(`SELECT id FROM minigame_sessions WHERE code = '${code}' AND host_user = ${ids.b} ORDER BY id DESC LIMIT 1`);
    const roomA = await openRoom(a, 'tictactoe');
    await roomA.locator('[data-testid="room-by-code"]').click();
    await roomA.locator('[data-testid="room-code-input"]').fill(` ${code.toLowerCase()} `);
    await roomA.locator('[data-testid="room-join-submit"]').click();
    for (const room of [roomA, roomB]) {
      await room.locator('[data-testid="room-found"]').waitFor({ timeout: T });
      await room.locator('[data-testid="room-launch"]').click();
    }
    // A board's link says "Connecté" once the other player's board answers:
    // both are launched before either is watched for it.
    for (const p of [a, b]) await p.locator('[data-testid="duel-link"]').getByText('Connecté', { exact: false }).first().waitFor({ timeout: T }).catch(() => undefined);
    await shotOf(b, '99-ttt-connected');
    // B plays X and starts; A (O) takes the middle row.
    const cell = (p, i) => p.locator(`[data-testid="ttt-cell-${i}"]`);
    const play = async (p, i) => {
      await p.bringToFront();
      await p.waitForFunction((sel) => { const el = document.querySelector(sel); return el && !el.disabled; }, `[data-testid="ttt-cell-${i}"]`, { timeout: T });
      await cell(p, i).click();
      await sleep(400);
    };
    for (const [p, i] of [[b, 0], [a, 3], [b, 1], [a, 4], [b, 8], [a, 5]]) await play(p, i);
    await b.getByText('Mise cédée à', { exact: false }).waitFor({ timeout: T });
    await until('no duel_win row for A', () => ledger('a', 'duel_win', tttSession) === '1', T);
    await a.getByText('+10 💎').first().waitFor({ timeout: T });
    await shotOf(a, '99-ttt-won');
    await shotOf(b, '99-ttt-lost');
    assert(ledger('b', 'duel_loss', tttSession) === '1', `B's duel_loss rows: ${ledger('b', 'duel_loss', tttSession)}`);
    await sleep(1500);
    assert(ledger('a', 'duel_win', tttSession) === '1' && sql(`SELECT COUNT(*) FROM minigame_duel_settlements WHERE session_id = ${tttSession}`) === '1', 'the duel was settled more than once');
    for (const p of [a, b]) await leaveDuel(p);
    assert(sql(`SELECT status FROM minigame_sessions WHERE id = ${tttSession}`) === 'ended', 'the left session is not ended');
  }, { needs: async () => !!tabs.a && (await needs()) });

  await test('quick match pairs A and B for reversi', async () => {
    const [a, b] = [tabs.a, tabs.b];
    for (const p of [a, b]) await closeToasts(p);
    const roomA = await openRoom(a, 'reversi');
    await roomA.locator('[data-testid="room-quick"]').click();
    await roomA.locator('[data-testid="room-waiting"]').waitFor({ timeout: T });
    const roomB = await openRoom(b, 'reversi');
    await roomB.locator('[data-testid="room-quick"]').click();
    for (const room of [roomB, roomA]) await room.locator('[data-testid="room-found"]').waitFor({ timeout: T + budget(4000) });
    const s = sql(`SELECT CONCAT(host_user, ' ', guest_user, ' ', status, ' ', source) FROM minigame_sessions WHERE game_slug = 'reversi' ORDER BY id DESC LIMIT 1`);
    assert([`${ids.a} ${ids.b} active matchmaking`, `${ids.b} ${ids.a} active matchmaking`].includes(s), `the reversi session reads ${s}`);
    for (const [p, room] of [[a, roomA], [b, roomB]]) {
      await room.locator('[data-testid="room-launch"]').click();
      await p.locator('[data-testid="reversi-cell-3-3"]').waitFor({ timeout: T });
    }
    await shotOf(b, '99-reversi');
    for (const p of [a, b]) await leaveDuel(p);
  }, { needs: async () => !!tabs.b });

  await test('A starts Quiz Time with C\'s theme against B; C is rewarded once', async () => {
    const [a, b] = [tabs.a, tabs.b];
    const title = `Thème de C ${Date.now().toString(36)}`;
    const theme = { title, author: people.c.pseudo, authorId: Number(ids.c), questions: [1, 2, 3, 4, 5].map((n) => ({ q: `Combien font ${n} + ${n} ?`, choices: [String(2 * n), String(2 * n + 1)], answer: 0, cat: 'Sci' })) };
    const hub = await openHub(a);
    await hub.locator('[data-testid="minigame-play-quiztime"]').click();
    const picker = a.locator('[data-testid="quiz-theme-picker"]');
    await picker.waitFor({ timeout: T });
    await picker.locator('[data-testid="quiz-manage-themes"]').click();
    const manager = a.locator('[data-testid="quiz-theme-manager"]');
    await manager.locator('[data-testid="quiz-import-open"]').click();
    await manager.locator('[data-testid="quiz-import-text"]').fill(JSON.stringify(theme));
    await manager.locator('[data-testid="quiz-import-submit"]').click();
    await manager.locator('[data-testid="quiz-theme-row"]').filter({ hasText: title }).waitFor({ timeout: T });
    await a.keyboard.press('Escape');
    await manager.waitFor({ state: 'detached', timeout: T });
    await picker.locator('[data-testid^="quiz-theme-option-"]').filter({ hasText: title }).click();
    await picker.locator('[data-testid="quiz-duel-start"]').click();
    const roomA = a.locator('[data-testid="room-dialog"][data-game="quiztime"]');
    await roomA.locator('[data-testid="room-create"]').click();
    const code = (await roomA.locator('[data-testid="room-code"]').innerText({ timeout: T })).trim().slice(0, 6);
    const session = sql(`SELECT id FROM minigame_sessions WHERE code = '${code}' AND host_user = ${ids.a} ORDER BY id DESC LIMIT 1`);
    // B reaches the room dialog through the theme picker too; the host's theme rules.
    await (await openHub(b)).locator('[data-testid="minigame-play-quiztime"]').click();
    await b.locator('[data-testid="quiz-theme-picker"] [data-testid="quiz-duel-start"]').click({ timeout: T });
    const roomB = b.locator('[data-testid="room-dialog"][data-game="quiztime"]');
    await roomB.locator('[data-testid="room-by-code"]').click({ timeout: T });
    await roomB.locator('[data-testid="room-code-input"]').fill(code);
    await roomB.locator('[data-testid="room-join-submit"]').click();
    for (const [p, room] of [[a, roomA], [b, roomB]]) {
      await room.locator('[data-testid="room-found"]').waitFor({ timeout: T });
      await room.locator('[data-testid="room-launch"]').click();
      await p.locator('[data-testid="quiz-time"]').waitFor({ timeout: T });
    }
    for (const p of [a, b]) await p.locator('[data-testid="quiz-question"]').getByText('Combien font', { exact: false }).waitFor({ timeout: T });
    await shotOf(b, '99-quiztime');
    await until('C was not rewarded', () => ledger('c', 'theme_used', session) === '1', T);
    await sleep(1500);
    assert(ledger('c', 'theme_used') === '1', `C's theme rewards: ${ledger('c', 'theme_used')}`);
    assert(sql(`SELECT COUNT(*) FROM quiz_theme_session_rewards WHERE session_id = ${session}`) === '1', 'no reward claim row');
    for (const p of [a, b]) await leaveDuel(p);
  }, { needs: async () => !!tabs.b });

  await test('the hub\'s country leaderboard lists A', async () => {
    const p = tabs.a;
    for (const q of [tabs.a, tabs.b]) await leaveDuel(q);
    const hub = await openHub(p);
    const board = hub.locator('[data-testid="minigame-leaderboard"]');
    await board.waitFor({ timeout: T });
    const scope = await board.getAttribute('data-scope');
    assert(scope === 'country:France', `the leaderboard's scope is ${scope}`);
    const listed = await backend('minigame_leaderboard', { scope, limit: 50 });
    assert(listed.ok && JSON.stringify(listed.value).includes(people.a.pseudo), `minigame_leaderboard ${scope}: ${JSON.stringify(listed)}`);
    await board.getByText(people.a.pseudo).first().waitFor({ timeout: T });
    await shotOf(p, '99-leaderboard');
  }, { needs: async () => !!tabs.a });
}
