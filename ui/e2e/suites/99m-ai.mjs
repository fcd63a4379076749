// The AI hub tried as a new user would, on a client whose outside AI
// services are a loopback stand-in (e2e/ai-standin.mjs): A saves an OpenAI
// key in Settings › IA (it never shows again) and tests it; a chat streams
// its answer, costs 10 gems and is there again after a restart of the
// client; a provider failure gives the 10 gems back; the agent publishes a
// forum topic in A's open group; an image and a Kling video are generated;
// the Ollama screen pulls a model. The managed "Qu3nzo IA" is answered by
// request interception.
import { startAiStandin } from '../ai-standin.mjs';
import { budget, closeToasts, commandsServed, openGroupSection, openSettingsSection, openTabAt, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

export default async function aiSuite(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const a = newAccount('p99ma');
  const standin = await startAiStandin();
  const tabs = {};
  const me = { token: '', id: '', groupId: '' };
  const test = testWithShots(h, '99m-ai', () => tabs);
  const shot = (name) => tabs.a?.screenshot({ path: `${artifacts}/99m-${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const key = `sk-e2e-${Date.now().toString(36)}`;
  const served = commandsServed(h, ['ai_set_key', 'ai_get_key_status', 'ai_test_connection', 'ai_chat_stream', 'ai_function_call', 'ai_list_models']);
  const media = commandsServed(h, ['ai_generate_image', 'ai_list_image_models', 'ai_video_submit', 'ai_video_poll', 'ai_list_video_models']);
  const local = commandsServed(h, ['ollama_status', 'ollama_pull_model']);
  const ready = (more = async () => true) => async () => !!tabs.a && (await served()) && (await more());
  // The balance apart from the daily grant, which the platform's upkeep
  // gives a new account at a moment of its own, maybe in the middle of a test.
  const balance = async () => {
    const r = await h.backend('gems_get', { token: me.token, limit: 100 });
    assert(r.ok, `gems_get: ${r.error}`);
    assert(r.value.ledger.length < 100, `the ledger holds ${r.value.ledger.length} lines`);
    const granted = r.value.ledger.filter((l) => l.reason === 'daily_grant').reduce((n, l) => n + Number(l.delta), 0);
    return Number(r.value.balance) - granted;
  };

  // A's client; started again, it takes the same address (and so the
  // page's local storage) once the first has ended, as on a desktop.
  let client = null;
  const openClient = async () => {
    client = await h.startClient(standin.env, 'client-ai');
    const tab = await openTabAt(h, client.url, a, 'client-ai');
    const mine = client;
    tab.on('close', () => mine.stop().catch(() => undefined));
    return tab;
  };
  const openHub = async (tab, name) => {
    const p = tabs.a;
    for (let i = 0; i < 3 && (await p.locator('[role="dialog"]').count()) > 0; i++) await p.keyboard.press('Escape');
    await closeToasts(p);
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="ai"]');
    await p.locator('[data-testid="ai-hub"]').waitFor({ timeout: T });
    await p.click(`[data-testid="ai-tab-${tab}"]`);
    return p.locator(`[data-testid="${name}"]`);
  };

  await test('A, with 100 gems and a group of his own, on a client whose AI services are the stand-in', async () => {
    ({ token: me.token, id: me.id } = await registerByCommand(h, sql, a));
    sql(`UPDATE users SET gems = 100 WHERE id = ${me.id}`);
    const created = await h.backend('group_create', { token: me.token, name: `IA ${a.pseudo}`, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(created.ok, `group_create: ${created.error}`);
    me.groupId = sql(`SELECT id FROM \`groups\` WHERE name = 'IA ${a.pseudo}'`);
    tabs.a = await openClient();
  }, { needs: served });

  await test('an OpenAI key saved in Settings › IA is never shown again, and the connection test answers', async () => {
    const p = tabs.a;
    const panel = await openSettingsSection(h, p, 'ai', 'ai-settings');
    await panel.locator('[data-testid="ai-provider-openai"]').click();
    const card = panel.locator('[data-testid="ai-key-openai"]');
    await card.locator('[data-testid="ai-key-status"]').getByText('Aucune clé enregistrée').waitFor({ timeout: T });
    await card.locator('[data-testid="ai-key-input"]').fill(`  ${key}  `);
    await card.locator('[data-testid="ai-key-input"]').press('Enter');
    await card.locator('[data-testid="ai-key-status"]').getByText('Enregistrée sur cet ordinateur').waitFor({ timeout: T });
    assert((await card.locator('[data-testid="ai-key-input"]').inputValue()) === '', 'the key stays in its field');
    // Kling's key for the video studio, through its media card.
    const kling = panel.locator('[data-testid="ai-key-kling"]');
    await kling.locator('[data-testid="ai-key-input"]').fill('kling-e2e-key');
    await kling.locator('[data-testid="ai-key-save"]').click();
    await kling.locator('[data-testid="ai-key-status"]').getByText('Clé enregistrée sur cet ordinateur').waitFor({ timeout: T });
    await shot('01-key-saved');
    // A reload reads the status again; the key itself is nowhere on the page.
    await p.reload();
    await p.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    const again = await openSettingsSection(h, p, 'ai', 'ai-settings');
    await again.locator('[data-testid="ai-key-openai"] [data-testid="ai-key-status"]').getByText('Enregistrée sur cet ordinateur').waitFor({ timeout: T });
    assert(!(await p.content()).includes(key), 'the saved key shows on the page');
    await again.locator('[data-testid="ai-test-connection"]').click();
    const result = again.locator('[data-testid="ai-test-result"]');
    await result.waitFor({ timeout: T });
    const text = await result.innerText();
    assert(/^✓ openai\/\S+ opérationnel$/.test(text), `test answered "${text}"`);
    const sent = standin.requests.filter((r) => r.path === '/v1/chat/completions').at(-1);
    assert(sent?.auth === `Bearer ${key}`, `the provider got ${sent?.auth}`);
    assert(sent.body.max_tokens === 16 && sent.body.messages[0].content === 'Réponds uniquement: OK', `test body ${JSON.stringify(sent.body)}`);
    await shot('02-key-tested');
  }, { needs: ready() });

  await test('a chat streams its answer for 10 gems and is there again after a restart', async () => {
    const before = await balance();
    const chat = await openHub('chat', 'ai-chat');
    await tabs.a.locator('[data-testid="ai-chat-model"]').selectOption('gpt-4o');
    await chat.locator('[data-testid="ai-chat-input"]').fill('Salut, tu peux me répondre en flux ?');
    await chat.locator('[data-testid="ai-chat-input"]').press('Enter');
    const reply = chat.locator('[data-testid="ai-msg-assistant"]').last();
    await reply.getByText(standin.state.streamText, { exact: true }).waitFor({ timeout: T });
    // The reply is complete (and kept) once the request ends.
    await tabs.a.locator('[data-testid="ai-chat"][data-loading="false"]').waitFor({ timeout: T });
    await until('the charge', async () => (await balance()) === before - 10);
    await shot('03-chat-streamed');
    await tabs.a.close();
    await client.stop();
    tabs.a = await openClient();
    const back = await openHub('chat', 'ai-chat');
    await back.locator('[data-testid="ai-conversation"]').getByText('Salut, tu peux me répondre en flux ?').waitFor({ timeout: T });
    await back.locator('[data-testid="ai-msg-assistant"]').getByText(standin.state.streamText, { exact: true }).waitFor({ timeout: T });
    await shot('04-chat-after-restart');
  }, { needs: ready() });

  await test('a provider failure shows its error and gives the 10 gems back', async () => {
    const before = await balance();
    const chat = await openHub('chat', 'ai-chat');
    await chat.locator('[data-testid="ai-chat-input"]').fill('PANNE : réponds quand même');
    await chat.locator('[data-testid="ai-chat-input"]').press('Enter');
    const error = chat.locator('[data-testid="ai-chat-error"]');
    await error.waitFor({ timeout: T });
    assert((await error.innerText()).includes('500'), `error "${await error.innerText()}"`);
    await until('the refund', async () => (await balance()) === before);
    const rows = sql(`SELECT reason FROM gems_ledger WHERE user_id = ${me.id} AND reason LIKE 'ai_chat_stream%' ORDER BY id DESC LIMIT 2`).split('\n');
    assert(rows.join(',') === 'ai_chat_stream_refund,ai_chat_stream', `ledger ${rows.join(',')}`);
    await shot('05-provider-failure');
  }, { needs: ready() });

  await test('the agent publishes a forum topic in the open group and confirms it', async () => {
    const p = tabs.a;
    await openGroupSection(p, T, me.groupId, 'Mes groupes', 'Forum');
    const chat = await openHub('chat', 'ai-chat');
    await chat.locator('[data-testid="ai-new-conversation"]').click();
    const toggle = chat.locator('[data-testid="ai-agent-toggle"]');
    if (!(await toggle.isChecked())) await toggle.check();
    await chat.locator('[data-testid="ai-chat-input"]').fill('Publie un sujet dans le forum pour le tournoi de samedi');
    await chat.locator('[data-testid="ai-chat-input"]').press('Enter');
    await chat.locator('[data-testid="ai-tool-action"][data-tool="createPost"][data-status="done"]').waitFor({ timeout: T });
    await chat.locator('[data-testid="ai-msg-assistant"]').getByText('le sujet « Tournoi du samedi » est publié', { exact: false }).waitFor({ timeout: T });
    const found = sql(`SELECT COUNT(*) FROM forum_topics WHERE group_id = '${me.groupId}' AND title = 'Tournoi du samedi'`);
    assert(found === '1', `forum topics found: ${found}`);
    const confirm = standin.requests.filter((r) => r.path === '/v1/chat/completions').at(-1);
    assert(Array.isArray(confirm.body.tools) === false || confirm.body.tools.length === 0, 'the confirmation still offered tools');
    await shot('06-agent-topic');
  }, { needs: ready() });

  await test('an image and a Kling video are generated, 10 gems each', async () => {
    const before = await balance();
    const image = await openHub('image', 'ai-image');
    await image.locator('[data-testid="ai-image-provider"]').selectOption('openai');
    await image.locator('[data-testid="ai-image-model"] option').first().waitFor({ state: 'attached', timeout: T });
    await image.locator('[data-testid="ai-image-prompt"]').fill('Un dragon néon au-dessus de Lyon');
    await image.locator('[data-testid="ai-image-generate"]').click();
    const img = image.locator('[data-testid="ai-image-result"] img');
    await img.waitFor({ timeout: T });
    assert((await img.getAttribute('src')).startsWith('data:image/png;base64,'), 'the image is not a data URL');
    await shot('07-image');
    const video = await openHub('video', 'ai-video');
    await video.locator('[data-testid="ai-video-provider"]').selectOption('kling');
    await video.locator('[data-testid="ai-video-model"] option').first().waitFor({ state: 'attached', timeout: T });
    await video.locator('[data-testid="ai-video-prompt"]').fill('Une course de voitures au coucher du soleil');
    await video.locator('[data-testid="ai-video-submit"]').click();
    await video.locator('[data-testid="ai-video-status"]').getByText('En file').waitFor({ timeout: T });
    await shot('08-video-queued');
    await video.locator('[data-testid="ai-video-status"]').getByText('Terminé ✓').waitFor({ timeout: budget(15000) + T });
    await video.locator('[data-testid="ai-video-open"]').waitFor({ timeout: T });
    const submitted = standin.requests.find((r) => r.path === '/v1/videos/text2video');
    assert(submitted?.body.duration === '5', `Kling got duration ${JSON.stringify(submitted?.body.duration)}`);
    await until('the two charges', async () => (await balance()) === before - 20);
    await shot('09-video-done');
  }, { needs: ready(media) });

  await test('the Ollama screen lists the local models and pulls one with its progress', async () => {
    const screen = await openHub('ollama', 'ollama-core');
    await screen.locator('[data-testid="ollama-status"]').getByText('Connecté').waitFor({ timeout: T });
    await screen.locator('[data-testid="ollama-model"][data-model="llama3.2:3b"]').waitFor({ timeout: T });
    await screen.locator('[data-testid="ollama-pull-name"]').fill('qwen2.5:1.5b');
    await screen.locator('[data-testid="ollama-pull"]').click();
    await screen.locator('[data-testid="ollama-pull-progress"]').waitFor({ timeout: T });
    await shot('10-ollama-pulling');
    await screen.locator('[data-testid="ollama-model"][data-model="qwen2.5:1.5b"]').waitFor({ timeout: T });
    await screen.locator('[data-testid="ollama-test-input"]').fill('Dis bonjour');
    await screen.locator('[data-testid="ollama-test-send"]').click();
    await screen.locator('[data-testid="ollama-test-assistant"]').getByText('Réponse locale.').waitFor({ timeout: T });
    await shot('11-ollama-pulled');
  }, { needs: ready(local) });

  await test('the managed Qu3nzo IA answers the connection test; the companion opens with Ctrl+Shift+A and closes with Escape', async () => {
    const p = tabs.a;
    let seen = null;
    await p.route('**/api/ai/chat', async (route) => {
      const cors = { 'Access-Control-Allow-Origin': new URL(p.url()).origin, 'Access-Control-Allow-Headers': 'Authorization, Content-Type', 'Access-Control-Allow-Methods': 'POST' };
      if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
      seen = route.request();
      await route.fulfill({ status: 200, headers: cors, contentType: 'application/json', body: JSON.stringify({ reply: 'OK, tout roule de mon côté !', balance: 42 }) });
    });
    const panel = await openSettingsSection(h, p, 'ai', 'ai-settings');
    await panel.locator('[data-testid="ai-provider-quenzo"]').click();
    await panel.locator('[data-testid="ai-test-connection"]').click();
    await panel.locator('[data-testid="ai-test-result"]').getByText('Qu3nzo IA en ligne — réponse : OK, tout roule de mon côté !').waitFor({ timeout: T });
    assert(seen && /^Bearer \S+/.test(seen.headers().authorization ?? ''), 'the managed call carried no session');
    assert(JSON.parse(seen.postData()).maxTokens === 16, 'the managed test asked more than 16 tokens');
    await p.unroute('**/api/ai/chat');
    await panel.locator('[data-testid="ai-provider-openai"]').click();
    await p.keyboard.press('Control+Shift+A');
    await p.locator('[data-testid="ai-companion"]').waitFor({ timeout: T });
    await shot('12-companion');
    await p.keyboard.press('Escape');
    await p.locator('[data-testid="ai-companion"]').waitFor({ state: 'detached', timeout: T });
  }, { needs: ready() });

  await test('A leaves the AI client', async () => {
    await tabs.a?.close();
    tabs.a = null;
    await standin.close();
  });
}
