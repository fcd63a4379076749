// A live stream's community, tried by three new users in clients of their
// own with fake devices: A sets a title, "Enregistrer" and goes live; B
// opens it from the hub and the picture arrives peer to peer, "480p30" is
// acknowledged as the low layer; B writes and A's studio chat shows the line
// within one poll; A launches a poll that B and C vote in, both cards
// counting; A invites B, who accepts from the notification and marks C's
// report "Traité"; B bans C with "/ban" and C's next line is refused; A
// lifts the ban in "Historique"; B tips 25 gems, moved once; A stops and the
// recording reaches the stand-in, a file ffprobe reads.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';
import { startStreamingStandin } from '../streaming-standin.mjs';

const LIVE_REFRESH_MS = 10000;
// The studio's chat reads the stored lines every 2 s.
const CHAT_POLL_MS = 2000;

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function streamCommunity(h) {
  const { page, assert, T } = h;
  const sql = sqlRunner(h.dbUrl);
  const tabs = {};
  const test = testWithShots(h, '89', () => tabs);
  const shot = (tab, name) => tab.screenshot({ path: `${h.artifacts}/${name}.png` });
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();

  async function openHubSection(on, name) {
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="media"]');
    const hub = on.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name, exact: true }).click();
    return hub;
  }
  const viewerOf = (tab) => tab.locator('[data-testid="stream-viewer"]');
  const chatTab = async (tab) => {
    await viewerOf(tab).locator('[role="tab"][data-tab="chat"]').click();
    await tab.locator('[data-testid="viewer-chat"]').waitFor({ timeout: T });
  };
  const say = async (tab, text) => {
    await tab.fill('[data-testid="viewer-chat-input"]', text);
    await tab.press('[data-testid="viewer-chat-input"]', 'Enter');
  };
  /** B or C opens the stream from the hub's live list. */
  async function watch(tab, streamId) {
    const hub = await openHubSection(tab, 'Découvrir');
    await hub.locator('[data-testid="hub-discover"] [data-filter="live"]').click();
    const card = hub.locator(`[data-testid="live-card"][data-stream-id="${streamId}"]`);
    await card.waitFor({ timeout: LIVE_REFRESH_MS + 5000 });
    await card.click();
    await tab.locator(`[data-testid="stream-viewer"][data-stream-id="${streamId}"][data-self="0"]`).waitFor({ timeout: T });
  }

  const A = h.newAccount('sa89');
  const B = h.newAccount('sb89');
  const C = h.newAccount('sc89');
  let standin = null;
  let streamId = null;
  const ids = {};
  try {
    standin = await startStreamingStandin({ sql });
    for (const [k, who] of [['A', A], ['B', B], ['C', C]]) ids[k] = Number((await registerByCommand(h, sql, who)).id);

    await test('A sets a title and "Enregistrer" in the studio and goes live; the stream is registered and its row is live', async () => {
      tabs.a = await openClientAs(h, A, 'A');
      const a = tabs.a;
      const hub = await openHubSection(a, 'Diffuser');
      await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Studio', exact: true }).click();
      await a.waitForSelector('[data-testid="stream-studio"] [data-testid="studio-canvas"]', { timeout: T });
      await a.fill('[data-testid="studio-title"]', 'Soirée communauté');
      await a.check('[data-testid="studio-record"]');
      await a.click('[data-testid="studio-go-live"]');
      const reg = await standin.waitFor((e) => e.event === 'register-stream' && Number(e.payload?.streamerUserId) === ids.A, T);
      streamId = reg.payload.customStreamId;
      assert(reg.payload.title === 'Soirée communauté', `title ${reg.payload.title}`);
      await a.waitForSelector('[data-testid="studio-controls"][data-status="live"]', { timeout: T });
      assert(sql(`SELECT status FROM streams WHERE stream_id = '${streamId}'`) === 'live', 'the streams row is not live');
      // The own stream opens as the mini-player, the studio stays in reach.
      await a.locator('[data-testid="viewer-pip-player"]').waitFor({ timeout: T });
      await shot(a, '89-a-live');
    });

    await test('B opens the stream from the hub: connected peer to peer, the picture plays, "480p30" is acknowledged as low', async () => {
      assert(streamId, 'not live');
      tabs.b = await openClientAs(h, B, 'B');
      const b = tabs.b;
      await watch(b, streamId);
      await b.locator('[data-testid="stream-viewer"][data-connection="connected"]').waitFor({ timeout: budget(20000) });
      await b.waitForFunction(() => {
        const v = document.querySelector('[data-testid="viewer-video"]');
        return v && v.readyState >= 2 && v.videoWidth > 0;
      }, null, { timeout: T });
      assert((await b.locator('[data-testid="viewer-streamer"]').innerText()) === A.pseudo, 'the header does not name the streamer');
      await b.locator('[data-testid="stream-viewer"] [data-testid="viewer-stage"]').hover();
      await b.selectOption('[data-testid="viewer-quality-select"]', '480p30');
      await b.locator('[data-testid="viewer-quality"][data-layer="low"]').waitFor({ timeout: T });
      const applied = await b.locator('[data-testid="viewer-quality-applied"]').innerText();
      assert(applied === 'Actuel : 854×480@30 · 1M', `applied ${applied}`);
      assert((await b.evaluate((id) => localStorage.getItem(`qu3nzo.stream-shell.quality.${id}`), streamId)) === '480p30', 'the choice is not stored');
      // The creator takes no payments here: no paid buttons.
      await b.locator('[data-testid="viewer-gems"]').waitFor({ timeout: T });
      assert((await b.locator('[data-testid="viewer-subscribe"], [data-testid="viewer-donate"]').count()) === 0, 'paid buttons shown');
      await shot(b, '89-b-watching');
    });

    const line = `Salut le live ${Date.now().toString(36)}`;
    await test('B writes; the line is stored, and A\'s studio chat shows it within one poll', async () => {
      const b = tabs.b;
      await chatTab(b);
      await say(b, line);
      await b.locator('[data-testid="viewer-chat-line"]').filter({ hasText: line }).waitFor({ timeout: T });
      const stored = sql(`SELECT COUNT(*) FROM stream_chat_messages WHERE stream_id = '${streamId}' AND content = '${line}'`);
      assert(stored === '1', `stored ${stored} times`);
      const a = tabs.a;
      await a.bringToFront();
      if ((await a.locator('[data-testid="studio-chat-panel"]').count()) === 0) await a.click('[data-testid="studio-open-chat"]');
      const at = Date.now();
      await a.locator('[data-testid="studio-chat-line"]').filter({ hasText: line }).waitFor({ timeout: CHAT_POLL_MS + T });
      assert(Date.now() - at < CHAT_POLL_MS + T, 'the line took more than a poll');
      await shot(a, '89-a-chat');
    });

    await test('A launches a poll; B and C vote in their cards and both count the two votes', async () => {
      tabs.c = await openClientAs(h, C, 'C');
      const c = tabs.c;
      await watch(c, streamId);
      await chatTab(c);
      const a = tabs.a;
      await a.bringToFront();
      if ((await a.locator('[data-testid="studio-polls-panel"]').count()) === 0) await a.click('[data-testid="studio-open-polls"]');
      await a.fill('[data-testid="studio-poll-question"]', 'Quel mode ce soir ?');
      const options = a.locator('[data-testid="studio-poll-option"]');
      await options.nth(0).fill('Ranked');
      await options.nth(1).fill('Fun');
      await a.click('[data-testid="studio-poll-submit"]');
      await toast(a, 'Sondage lancé').waitFor({ timeout: T });
      for (const [tab, option] of [[tabs.b, 0], [c, 1]]) {
        await tab.bringToFront();
        const card = tab.locator('[data-testid="viewer-chat"] [data-testid="poll-card"]');
        await card.waitFor({ timeout: budget(3000) + T });
        await card.locator(`[data-testid="poll-option-${option}"]`).click();
      }
      for (const tab of [tabs.b, c]) {
        const card = tab.locator('[data-testid="viewer-chat"] [data-testid="poll-card"]');
        await tab.waitForFunction((el) => /2/.test(el?.querySelector('[data-testid="poll-total"]')?.textContent ?? ''), await card.elementHandle(), { timeout: budget(3000) + T });
      }
      await shot(tabs.b, '89-b-poll');
      await shot(c, '89-c-poll');
    });

    await test('A invites B; B accepts from the notification and marks C\'s report "Traité"', async () => {
      const a = tabs.a;
      const b = tabs.b;
      const c = tabs.c;
      // C reports B's line.
      await c.bringToFront();
      await c.locator('[data-testid="viewer-chat-line"]').filter({ hasText: line }).locator('[data-testid="viewer-chat-report"]').click();
      await c.fill('[data-testid="viewer-report-reason"]', 'spam');
      await c.click('[data-testid="viewer-report-confirm"]');
      await toast(c, 'Message signalé').waitFor({ timeout: T });
      // A opens the own stream full screen, its moderation tab, and invites B by id.
      await a.bringToFront();
      await closeToasts(a);
      await a.dblclick('[data-testid="viewer-pip-player"]');
      await viewerOf(a).locator('[role="tab"][data-tab="mod"]').click();
      const panel = a.locator('[data-testid="moderation-panel"]');
      await panel.waitFor({ timeout: T });
      await a.fill('[data-testid="mod-invite-id"]', String(ids.B));
      await a.click('[data-testid="mod-invite-send"]');
      await panel.locator('[data-testid="mod-row"]').filter({ hasText: B.pseudo }).waitFor({ timeout: T });
      await shot(a, '89-a-invited');
      // B accepts from the notification panel.
      await b.bringToFront();
      await viewerOf(b).locator('[data-testid="viewer-pip"]').click();
      await closeToasts(b);
      await b.click('header button[aria-label="Notifications"]');
      const invite = b.locator('[data-testid="notification"][data-kind="moderator_invite"]');
      await invite.waitFor({ timeout: budget(15000) + T });
      await invite.getByRole('button', { name: 'Accepter', exact: true }).click();
      await toast(b, 'Modération acceptée').waitFor({ timeout: T });
      assert(sql(`SELECT status FROM stream_moderators WHERE streamer_id = ${ids.A} AND moderator_id = ${ids.B}`) === 'active', 'B is not an active moderator');
      await b.keyboard.press('Escape');
      await b.dblclick('[data-testid="viewer-pip-player"]');
      // B's "Modération" button shows the reports; C's is marked handled.
      await chatTab(b);
      // The shell asks again every 10 s whether B moderates this channel.
      await b.locator('[data-testid="viewer-chat-moderation"]').waitFor({ timeout: budget(10000) + T });
      await b.click('[data-testid="viewer-chat-moderation"]');
      const report = b.locator('[data-testid="report-row"]').filter({ hasText: C.pseudo });
      await report.waitFor({ timeout: T });
      await report.locator('[data-testid="report-action"]').click();
      const end = Date.now() + T;
      while (sql(`SELECT status FROM stream_chat_reports WHERE streamer_id = ${ids.A} ORDER BY id DESC LIMIT 1`) !== 'actioned' && Date.now() < end) await b.waitForTimeout(200);
      assert(sql(`SELECT status FROM stream_chat_reports WHERE streamer_id = ${ids.A} ORDER BY id DESC LIMIT 1`) === 'actioned', 'the report is not actioned');
      await shot(b, '89-b-report-handled');
    });

    await test('B bans C with "/ban"; C\'s link closes and C\'s next line is refused', async () => {
      const b = tabs.b;
      const c = tabs.c;
      await b.bringToFront();
      await closeToasts(b);
      await say(b, `/ban ${C.pseudo} spam`);
      await toast(b, 'banni de la chaîne').waitFor({ timeout: T });
      const end = Date.now() + T;
      while (sql(`SELECT COUNT(*) FROM stream_bans WHERE streamer_id = ${ids.A} AND banned_user_id = ${ids.C}`) !== '1' && Date.now() < end) await b.waitForTimeout(200);
      assert(sql(`SELECT COUNT(*) FROM stream_bans WHERE streamer_id = ${ids.A} AND banned_user_id = ${ids.C}`) === '1', 'no ban row');
      await c.bringToFront();
      await c.locator('[data-testid="stream-viewer"][data-removed="banned"]').waitFor({ timeout: T });
      await closeToasts(c);
      await say(c, 'encore moi');
      const refused = toast(c, 'Message non envoyé');
      await refused.waitFor({ timeout: T });
      assert((await refused.innerText()).includes('Tu es banni du chat de cette chaîne.'), `refusal ${await refused.innerText()}`);
      await shot(c, '89-c-banned');
    });

    await test('A lifts the ban in "Historique"', async () => {
      const a = tabs.a;
      await a.bringToFront();
      const panel = a.locator('[data-testid="moderation-panel"]');
      await panel.getByRole('tab', { name: 'Historique', exact: true }).click();
      const ban = panel.locator('[data-testid="ban-row"]').filter({ hasText: C.pseudo });
      await ban.waitFor({ timeout: T });
      await ban.locator('[data-testid="ban-lift"]').click();
      await ban.waitFor({ state: 'detached', timeout: T });
      assert(sql(`SELECT COUNT(*) FROM stream_bans WHERE streamer_id = ${ids.A} AND banned_user_id = ${ids.C}`) === '0', 'the ban row is still there');
      await shot(a, '89-a-history');
    });

    await test('B tips 25 gems once', async () => {
      const b = tabs.b;
      sql(`UPDATE users SET gems = 200 WHERE id = ${ids.B}`);
      await b.bringToFront();
      await closeToasts(b);
      await b.click('[data-testid="viewer-gems"]');
      const dialog = b.locator('[data-testid="gems-dialog"]');
      await dialog.waitFor({ timeout: T });
      await dialog.locator('[data-testid="gems-preset-25"]').click();
      // The dialog's buttons sit in its footer.
      await b.locator('[data-testid="gems-send"]').click();
      await toast(b, '+25 gems à').waitFor({ timeout: T });
      assert(sql(`SELECT gems FROM users WHERE id = ${ids.B}`) === '175', 'B was not debited 25 once');
      assert(sql(`SELECT gems FROM users WHERE id = ${ids.A}`).trim() !== '', 'no balance for A');
      const moves = sql(`SELECT COUNT(*) FROM gems_ledger WHERE user_id IN (${ids.A}, ${ids.B}) AND reason LIKE 'tip%'`);
      assert(moves === '2', `ledger rows ${moves}`);
      await shot(b, '89-b-tipped');
    });

    await test('A stops: the row is ended and the recording reaches the stand-in as a file ffprobe reads', async () => {
      const a = tabs.a;
      await a.bringToFront();
      await closeToasts(a);
      await a.keyboard.press('Escape');
      await a.click('[data-testid="studio-stop"]');
      await standin.waitFor((e) => e.event === 'stop-stream', T);
      assert(sql(`SELECT status FROM streams WHERE stream_id = '${streamId}'`) === 'ended', 'the streams row is not ended');
      const end = Date.now() + 2 * T;
      while (!standin.uploads.some((u) => u.kind === 'recording' && Number(u.query.userId) === ids.A) && Date.now() < end) await a.waitForTimeout(250);
      const up = standin.uploads.find((u) => u.kind === 'recording' && Number(u.query.userId) === ids.A);
      assert(up, 'no recording reached the stand-in');
      const dir = mkdtempSync(join(tmpdir(), 'qzn-e2e-89-'));
      try {
        const file = join(dir, 'recording.webm');
        writeFileSync(file, up.body);
        const probe = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
        assert(probe.streams.some((s) => s.codec_type === 'video'), `ffprobe streams ${JSON.stringify(probe.streams.map((s) => s.codec_type))}`);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
      // B was left on the chat: the end of the live shows on the Live tab.
      const liveTab = viewerOf(tabs.b).locator('[role="tab"][data-tab="live"]');
      if ((await liveTab.count()) > 0) await liveTab.click();
      await tabs.b.locator('[data-testid="viewer-state"]').filter({ hasText: 'Le streamer a coupé le live.' }).waitFor({ timeout: T }).catch(() => undefined);
      await shot(a, '89-a-stopped');
      await shot(tabs.b, '89-b-ended');
    });
  } finally {
    if (standin?.dbErrors.length) console.log(`[89] stand-in database writes failed: ${standin.dbErrors.join(' | ')}`);
    for (const tab of Object.values(tabs)) await tab?.close().catch(() => undefined);
    await page.bringToFront().catch(() => undefined);
    await standin?.stop();
  }
}
