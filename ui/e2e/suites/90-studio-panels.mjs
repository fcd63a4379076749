// The studio's details bar and side panels as a streamer would use them:
// the title, the record switch and a formatted description are kept across
// a reload; once live, the "Chat live" panel shows a line another user
// posted within one poll and the streamer's own line, a slash command acts
// without being sent, the control room shows the live figures, and a poll
// launched from the polls panel reaches the database.
import { budget, closeToasts, registerByCommand, sqlRunner } from '../support.mjs';
import { startStreamingStandin } from '../streaming-standin.mjs';

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function studioPanels(h) {
  const { test, page, assert, shot, T } = h;
  const sql = sqlRunner(h.dbUrl);
  // The stand-in writes the stream's row, which the poll commands read.
  const standin = await startStreamingStandin({ sql });

  async function openStudio() {
    await closeToasts(page);
    await page.click('[data-testid="scope-trigger"]');
    await page.click('[role="option"][data-scope="media"]');
    const hub = page.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Diffuser', exact: true }).click();
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Studio', exact: true }).click();
    await page.waitForSelector('[data-testid="stream-studio"] [data-testid="studio-canvas"]', { timeout: T });
  }
  const meta = () => page.evaluate(() => JSON.parse(localStorage.getItem('qu3nzo.stream-meta.v1') ?? '{}').state ?? {});

  let streamId = null;
  try {
    await test('the details bar keeps the title and the formatted description across a reload', async () => {
      await openStudio();
      const title = page.locator('[data-testid="studio-title"]');
      assert((await title.getAttribute('placeholder')) === 'Titre du direct…', 'title placeholder');
      assert((await title.getAttribute('maxlength')) === '120', 'title length');
      await title.fill('Soirée panels e2e');
      const game = await page.locator('[data-testid="studio-game"] option').first().innerText();
      assert(game === 'Qu3nzo (aucun jeu)', `first game entry ${game}`);
      const toggle = page.locator('[data-testid="studio-record-toggle"]');
      assert((await toggle.innerText()).trim() === 'Enregistrer', `record reads ${await toggle.innerText()}`);
      assert((await toggle.getAttribute('title')) === 'Ce direct sera enregistré en VOD privée (1 mois, renouvelable)', 'record tooltip');
      await page.check('[data-testid="studio-record"]');
      assert((await toggle.innerText()).trim() === 'Enregistrement activé', `record reads ${await toggle.innerText()}`);
      await page.uncheck('[data-testid="studio-record"]');
      await page.click('[data-testid="studio-description-toggle"]');
      const area = page.locator('[data-testid="studio-description-area"]');
      await area.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Delete');
      await page.keyboard.type('Ce soir ');
      await page.keyboard.press('Control+B');
      await page.keyboard.type('ranked');
      await page.keyboard.press('Control+B');
      await page.keyboard.type(' :gg:');
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('qu3nzo.stream-meta.v1')).state.description === 'Ce soir **ranked** :gg:', null, { timeout: T }).catch(async (e) => {
        throw new Error(`description ${JSON.stringify((await meta()).description)}: ${e.message}`);
      });
      await shot('90-details-bar');
      await page.reload();
      await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await openStudio();
      assert((await page.inputValue('[data-testid="studio-title"]')) === 'Soirée panels e2e', 'the title did not survive the reload');
      await page.click('[data-testid="studio-description-toggle"]');
      const bold = await page.locator('[data-testid="studio-description-area"] b').innerText();
      assert(bold === 'ranked', `the description reads back ${bold}`);
    });

    await test('once live, the chat panel shows another user\'s line within one poll and the streamer\'s own', async () => {
      await closeToasts(page);
      await page.click('[data-testid="studio-open-chat"]');
      const panel = page.locator('[data-testid="studio-chat-panel"]');
      await panel.waitFor({ timeout: T });
      await panel.getByText('Aucun message — connecte-toi à une chaîne pour démarrer.').waitFor({ timeout: T });
      // Chat, badges and polls share one place.
      await page.click('[data-testid="studio-open-badges"]');
      await page.waitForSelector('[data-testid="studio-badges-panel"]', { timeout: T });
      assert((await panel.count()) === 0, 'the chat panel stayed open beside the badges');
      assert((await page.locator('[data-testid="studio-badge-rule"]').count()) === 4, 'default badges');
      await page.click('[data-testid="studio-open-chat"]');
      await page.click('[data-testid="studio-go-live"]');
      const reg = await standin.waitFor((e) => e.event === 'register-stream', T);
      streamId = reg.payload.customStreamId;
      assert(reg.payload.title === 'Soirée panels e2e', `live title ${reg.payload.title}`);
      await page.waitForSelector('[data-testid="studio-controls"][data-status="live"]', { timeout: T });
      await page.waitForSelector('[data-testid="studio-chat-panel"][data-status="open"]', { timeout: T });
      const writer = h.newAccount('pn90');
      const { token, id } = await registerByCommand(h, sql, writer);
      // The chat's ban check reads the moderation tables, which the
      // moderation commands create: a fresh database has none yet.
      await h.backend('stream_mod_list', { token, streamerId: Number(id) });
      const posted = await h.backend('stream_chat_post', { token, streamId, content: 'salut le studio :gg:' });
      assert(posted.ok, `post refused: ${posted.error}`);
      const line = page.locator('[data-testid="studio-chat-line"]', { hasText: 'salut le studio' });
      await line.waitFor({ timeout: budget(4000) });
      assert((await line.innerText()).includes('🏆'), `emote not drawn: ${await line.innerText()}`);
      await page.fill('[data-testid="studio-chat-input"]', 'bienvenue !');
      await page.click('[data-testid="studio-chat-send"]');
      const own = page.locator('[data-testid="studio-chat-line"]', { hasText: 'bienvenue !' });
      await own.waitFor({ timeout: budget(4000) });
      assert((await own.innerText()).includes('📺'), 'the streamer\'s own line lacks its mark');
      // A slash command acts on the studio and is never sent.
      await page.fill('[data-testid="studio-chat-input"]', '/slow 2.6');
      await page.click('[data-testid="studio-chat-send"]');
      await page.getByText('3s par utilisateur').waitFor({ timeout: T });
      const stored = sql(`SELECT COUNT(*) FROM stream_chat_messages WHERE stream_id = '${streamId}' AND content LIKE '/slow%'`);
      assert(stored.trim() === '0', 'the command was sent');
      await page.click('[data-testid="studio-open-overlay"]');
      await page.check('[data-testid="studio-overlay-enabled"]');
      await page.waitForSelector('[data-testid="studio-chat-overlay"] [data-testid="studio-chat-line"]', { timeout: T });
      await page.click('[data-testid="studio-open-overlay"]');
      await shot('90-chat-live');
      await page.click('[data-testid="studio-open-overlay"]');
      await page.uncheck('[data-testid="studio-overlay-enabled"]');
      await page.click('[data-testid="studio-open-overlay"]');
    });

    await test('the control room shows the live figures and a launched poll reaches the database', async () => {
      await closeToasts(page);
      // The own stream's mini-player sits on the lower right, over the polls
      // panel: it is dragged to the lower left, as a user would.
      const pip = page.locator('[data-testid="viewer-pip-player"]');
      const box = (await pip.count()) > 0 ? await pip.boundingBox() : null;
      if (box) {
        await page.mouse.move(box.x + 40, box.y + 40);
        await page.mouse.down();
        await page.mouse.move(40, box.y + 40, { steps: 8 });
        await page.mouse.up();
        await page.locator('[data-testid="viewer-pip-player"][data-corner="bl"]').waitFor({ timeout: T });
      }
      await page.click('[data-testid="studio-open-regie"]');
      const regie = page.locator('[data-testid="studio-regie"][data-live="true"]');
      await regie.waitFor({ timeout: T });
      assert((await page.locator('[data-testid="regie-stream-id"]').innerText()) === streamId, 'stream id');
      await page.waitForFunction(() => /^\d{2}:\d{2}$/.test(document.querySelector('[data-testid="regie-duration"]')?.textContent ?? ''), null, { timeout: T });
      await page.click('[data-testid="studio-open-polls"]');
      const launch = page.locator('[data-testid="studio-polls-panel"] [data-testid="studio-poll-launch"]');
      await launch.waitFor({ timeout: T });
      await launch.locator('[data-testid="studio-poll-submit"]').click();
      await page.getByText('Question requise.').first().waitFor({ timeout: T });
      await launch.locator('[data-testid="studio-poll-question"]').fill('Quelle map ?');
      await launch.locator('[data-testid="studio-poll-option"]').nth(0).fill('Mirage');
      await launch.locator('[data-testid="studio-poll-submit"]').click();
      await page.getByText('Il faut au moins 2 options.').first().waitFor({ timeout: T });
      await launch.locator('[data-testid="studio-poll-option"]').nth(1).fill('Inferno');
      await launch.locator('[data-testid="studio-poll-duration-30"]').click();
      await launch.locator('[data-testid="studio-poll-submit"]').click();
      await page.getByText('2 options · 30s').first().waitFor({ timeout: T });
      const row = sql(`SELECT question FROM stream_polls WHERE stream_id = '${streamId}'`);
      assert(row.trim() === 'Quelle map ?', `poll row ${row}`);
      await page.locator('[data-testid="studio-polls-panel"]').getByText('Quelle map ?').first().waitFor({ timeout: budget(8000) });
      await shot('90-regie-poll');
    });
  } finally {
    await page.bringToFront().catch(() => undefined);
    if (streamId) {
      await page.click('[data-testid="studio-stop"]').catch(() => undefined);
      await page.waitForSelector('[data-testid="studio-controls"][data-status="idle"]', { timeout: T }).catch(() => undefined);
    }
    await page.evaluate(() => localStorage.removeItem('qu3nzo.stream-chat.v1')).catch(() => undefined);
    await closeToasts(page).catch(() => undefined);
    await standin.stop();
  }
}
