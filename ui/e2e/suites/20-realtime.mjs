// Real-time link, offline message queue, tray reopening and the update check,
// against the real client and its local SQLite database.
export default async function ({ test, page, backend, hasCommand, assert, shot, T, signedIn, pageErrors }) {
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

  await test('a message queued while the link is down stays in the local queue when its send fails', async () => {
    const loaded = await backend('plugin:sql|load', { db: 'sqlite:quenzo.db' });
    assert(loaded.ok, `local database: ${JSON.stringify(loaded)}`);
    const start = await sql('select', "SELECT COUNT(*) AS n FROM sync_queue WHERE kind = 'chat.message'");
    assert(start.ok, `sync_queue not readable: ${JSON.stringify(start)}`);
    await backend('ws_disconnect', {});
    await waitLink(false);
    const payload = JSON.stringify({ channelId: 'demo-channel-bienvenue', content: 'hors ligne', clientLocalId: `local-e2e-${Date.now()}` });
    const insert = await sql('execute', 'INSERT INTO sync_queue (kind, payload) VALUES ($1, $2)', ['chat.message', payload]);
    assert(insert.ok, `insert: ${JSON.stringify(insert)}`);
    await backend('ws_connect', { token: 'e2e-link' });
    await waitLink(true);
    // The flush on reconnection tries the row; the chat command is not served
    // by this client yet, so the row must stay, with its attempt counted.
    let row = null;
    for (let i = 0; i < 50 && !(row && row.retry_count > 0); i++) {
      await page.waitForTimeout(200);
      const r = await sql('select', 'SELECT retry_count, last_error FROM sync_queue WHERE payload = $1', [payload]);
      row = r.value?.[0] ?? null;
    }
    assert(row, 'the queued row disappeared');
    assert(row.retry_count >= 1 && row.last_error, `row not marked as tried: ${JSON.stringify(row)}`);
    await sql('execute', 'DELETE FROM sync_queue WHERE payload = $1', [payload]);
  }, { needs: async () => !(await hasCommand('chat_send_message')) });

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
