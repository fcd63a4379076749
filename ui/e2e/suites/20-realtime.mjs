// Real-time link, offline message queue, tray reopening and the update check,
// against the real client and its local SQLite database.
import { sqlRunner } from '../support.mjs';

export default async function ({ test, page, backend, hasCommand, assert, shot, T, signedIn, pageErrors, dbUrl }) {
  const mariadb = sqlRunner(dbUrl);
  const sql = (method, query, values = []) => backend(`plugin:sql|${method}`, { db: 'sqlite:quenzo.db', query, values });
  const linkState = () => page.getAttribute('[data-testid="ws-state"]', 'class');
  const waitLink = (on) =>
    page.waitForFunction((want) => document.querySelector('[data-testid="ws-state"]')?.classList.contains(want ? 'on' : 'off'), on, { timeout: T });

  await test('the real-time link follows the state the back end reports', async () => {
    await signedIn();
    await waitLink(true);
    const down = await backend('ws_disconnect', {});
    assert(down.ok, `ws_disconnect: ${JSON.stringify(down)}`);
    await waitLink(false);
    const up = await backend('ws_connect', { token: 'e2e-link' });
    assert(up.ok, `ws_connect: ${JSON.stringify(up)}`);
    await waitLink(true);
    assert((await linkState()).includes('on'), 'link indicator not on');
  });

  await test('a channel message queued while the link is down is delivered on reconnect', async () => {
    const loaded = await backend('plugin:sql|load', { db: 'sqlite:quenzo.db' });
    assert(loaded.ok, `local database: ${JSON.stringify(loaded)}`);
    await backend('ws_disconnect', {});
    await waitLink(false);
    const content = `hors ligne ${Date.now().toString(36)}`;
    const clientLocalId = `local-e2e-${Date.now()}`;
    const payload = JSON.stringify({ channelId: 'demo-channel-bienvenue', content, clientLocalId });
    const insert = await sql('execute', 'INSERT INTO sync_queue (kind, payload) VALUES ($1, $2)', ['chat.message', payload]);
    assert(insert.ok, `insert: ${JSON.stringify(insert)}`);
    await backend('ws_connect', { token: 'e2e-link' });
    await waitLink(true);
    // The flush on reconnection sends the row and removes it from the queue.
    let left = 1;
    for (let i = 0; i < 75 && left > 0; i++) {
      await page.waitForTimeout(200);
      const r = await sql('select', 'SELECT COUNT(*) AS n FROM sync_queue WHERE payload = $1', [payload]);
      left = Number(r.value?.[0]?.n ?? 1);
    }
    const tried = (await sql('select', 'SELECT retry_count, last_error FROM sync_queue WHERE payload = $1', [payload])).value?.[0];
    assert(left === 0, `the queued message is still waiting: ${JSON.stringify(tried)}`);
    const stored = mariadb(`SELECT COUNT(*) FROM channel_messages WHERE channel_id = 'demo-channel-bienvenue' AND message_text = '${content}'`);
    assert(stored === '1', `the message reached the shared database ${stored} times`);
  }, { needs: async () => hasCommand('chat_send_message') });

  await test('reopening from the tray goes to the home tab', async () => {
    await page.click('nav [data-tab="groupes"]');
    await page.waitForSelector('[data-testid="main-layout"][data-tab="groupes"]', { timeout: T });
    const r = await backend('plugin:event|emit', { event: 'tray://open', payload: null });
    assert(r.ok, `emit: ${JSON.stringify(r)}`);
    await page.waitForSelector('[data-testid="main-layout"][data-tab="home"]', { timeout: T });
  });

  await test('the automatic update check runs without disturbing the shell', async () => {
    const errorsBefore = pageErrors.length;
    await page.waitForTimeout(6000);
    await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    // Without a reachable update server the check ends in its error state
    // silently: no dialog opens by itself.
    assert((await page.locator('[data-testid="update-dialog"]').count()) === 0, 'the update dialog opened by itself');
    assert(pageErrors.length === errorsBefore, `page errors: ${pageErrors.slice(errorsBefore).join(' | ')}`);
    await shot('20-realtime');
  });
}
