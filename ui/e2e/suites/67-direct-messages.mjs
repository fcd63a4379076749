// Direct messages between two new accounts, each on its own client and tab,
// one database: the second asks the first as a friend and the first accepts
// from the announcement; the first writes, the second is told by a toast,
// opens the conversation from it and answers; the answer shows in the first's
// open pane; a link to a page served here gets its preview card.
import { createServer } from 'node:http';
import { join } from 'node:path';
import { budget, challengeFields, openClientAs, waitUntil } from '../support.mjs';

// The name the link points at; the clients reach it through the preview
// host map (a test-only setting): the name answers a public address, which
// the guard accepts, and a connection to that address goes to this suite's
// server on loopback (nothing leaves the machine).
const PREVIEW_HOST = 'apercu.qu3nzo.test';
const JUDGED = '11.22.33.44';
const PREVIEW_MAP_ENV = 'QZN_PREVIEW_HOST_MAP';

export default async function directMessages(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, newAccount, artifacts } = h;
  const a = newAccount('dma');
  const b = newAccount('dmb');
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const COMMANDS = ['friend_send_request', 'friend_accept', 'friends_list', 'friend_requests_incoming', 'dm_conversations_list', 'dm_messages_list', 'dm_send', 'dm_mark_read'];
  const needs = (...more) => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all([...COMMANDS, ...more].map(has))).every(Boolean);
  const ready = (...more) => async () => !!(tabA && tabB && ids.b) && (await needs(...more)());

  // The page whose card the link shows.
  const site = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><html><head><title>Page test</title><meta property="og:title" content="Carte de test Qu3nzo"><meta property="og:description" content="Une page servie en local pour l’aperçu."><meta property="og:site_name" content="Banc d’essai"></head><body>ok</body></html>');
  });
  await new Promise((r) => site.listen(0, '127.0.0.1', r));
  const sitePort = site.address().port;

  let tabA = null;
  let tabB = null;
  const ids = {};
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, t] of [['a', tabA], ['b', tabB]]) if (t) await t.screenshot({ path: join(artifacts, `failed-dm-${label}-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();

  /** A client of its own for `who`, signed in through its page. */
  // How many rounds of the friends poll each tab has begun (by label).
  const pollRounds = {};
  async function openAs(who, label) {
    pollRounds[label] = 0;
    const countRounds = (tab) => tab.on('websocket', (ws) => ws.on('framesent', (f) => {
      if (String(f.payload).includes('"friend_requests_incoming"')) pollRounds[label] += 1;
    }));
    const tab = await openClientAs(h, who, label, { [PREVIEW_MAP_ENV]: `${PREVIEW_HOST}=${JUDGED} ${JUDGED}>127.0.0.1` }, { prepare: countRounds });
    await tab.bringToFront();
    return tab;
  }
  const openFriends = async (p) => {
    await p.click('nav [data-tab="amis"]');
    await p.waitForSelector('[data-testid="friends-scope"]', { timeout: T });
  };
  const pane = (p, peerId) => p.locator(`[data-testid="conversation-pane"][data-user-id="${peerId}"]`);
  // `shown` is the text as rendered (formatting markers removed).
  const send = async (p, peerId, text, shown = text) => {
    const input = pane(p, peerId).locator('[data-testid="dm-input"]');
    await input.fill(text);
    await input.press('Enter');
    await pane(p, peerId).locator('[data-testid="dm-message"]').filter({ hasText: shown }).waitFor({ timeout: T });
    assert((await input.inputValue()) === '', 'the input was not cleared');
  };

  try {
    await test('two new accounts become friends: the request is accepted from its announcement', async () => {
      const tokens = {};
      for (const who of [a, b]) {
        const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
        assert(reg.ok, `registration refused: ${reg.error}`);
        tokens[who.pseudo] = reg.value?.token ?? reg.value?.session?.token;
        ids[who === a ? 'a' : 'b'] = String(reg.value?.user?.id ?? reg.value?.user_id ?? reg.value?.userId ?? '');
      }
      tabA = await openAs(a, 'client-dma');
      tabB = await openAs(b, 'client-dmb');
      if (!ids.a || !ids.b) {
        const me = async (t) => String((await backend('auth_load_session', { token: t })).value?.user?.id ?? '');
        ids.a ||= await me(tokens[a.pseudo]);
        ids.b ||= await me(tokens[b.pseudo]);
      }
      assert(ids.a && ids.b, `user ids not found: ${JSON.stringify(ids)}`);
      // The first round of A's poll announces nothing; the request comes after
      // it, once the next round has begun.
      await waitUntil(h, "the second round of A's poll", () => pollRounds['client-dma'] >= 2, T);
      const sent = await backend('friend_send_request', { token: tokens[b.pseudo], targetUserId: ids.a });
      assert(sent.ok, `friend_send_request: ${sent.error}`);
      await tabA.bringToFront();
      const announce = toast(tabA, "Nouvelle demande d'ami");
      await announce.waitFor({ timeout: T });
      await announce.getByText(`${b.pseudo} souhaite t'ajouter en ami.`).waitFor({ timeout: T });
      await shotOf(tabA, '67-request-toast');
      await announce.getByRole('button', { name: 'Accepter' }).click();
      await toast(tabA, 'Demande acceptée').waitFor({ timeout: T });
      await openFriends(tabA);
      await tabA.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`).waitFor({ timeout: T });
    }, { needs: needs('auth_register') });

    await test('A writes; B is told by a toast, opens the conversation from it and sees the message', async () => {
      await tabA.bringToFront();
      await tabA.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`).click();
      await pane(tabA, ids.b).waitFor({ timeout: T });
      await tabA.getByText(`Début de votre conversation avec ${b.pseudo}`).waitFor({ timeout: T });
      await send(tabA, ids.b, 'Salut **toi** !', 'Salut toi !');
      const bold = pane(tabA, ids.b).locator('[data-testid="dm-message"] span[style*="font-weight: 700"]').filter({ hasText: 'toi' });
      assert((await bold.count()) === 1, 'the bold marker was not rendered');
      await tabB.bringToFront();
      const told = toast(tabB, 'Salut **toi** !');
      await told.waitFor({ timeout: budget(20000) });
      await shotOf(tabB, '67-message-toast');
      await told.getByRole('button', { name: 'Voir' }).click();
      await pane(tabB, ids.a).locator('[data-testid="dm-message"]').filter({ hasText: 'Salut toi !' }).waitFor({ timeout: T });
      await shotOf(tabB, '67-pane-b');
    }, { needs: ready() });

    await test("B answers; the answer shows in A's open pane", async () => {
      await send(tabB, ids.a, 'Yo, bien reçu');
      await tabA.bringToFront();
      await pane(tabA, ids.b).locator('[data-testid="dm-message"]').filter({ hasText: 'Yo, bien reçu' }).waitFor({ timeout: budget(20000) });
      // Read in the open pane: no toast for it.
      assert((await tabA.locator('.qzn-toast').filter({ hasText: 'Yo, bien reçu' }).count()) === 0, 'a toast announced the open conversation');
      await shotOf(tabA, '67-pane-a');
    }, { needs: ready() });

    await test('a link to a page gets its preview card', async () => {
      const link = `http://${PREVIEW_HOST}:${sitePort}/page`;
      await send(tabA, ids.b, `Regarde ${link}.`);
      const card = pane(tabA, ids.b).locator('[data-testid="dm-link-card"]');
      await card.waitFor({ timeout: T });
      assert((await card.innerText()).includes('Carte de test Qu3nzo'), `card reads ${await card.innerText()}`);
      await shotOf(tabA, '67-link-card');
      // The other side shows the card of the received link too.
      await tabB.bringToFront();
      await pane(tabB, ids.a).locator('[data-testid="dm-message"]').filter({ hasText: link }).waitFor({ timeout: budget(20000) });
      await pane(tabB, ids.a).locator('[data-testid="dm-link-card"]').filter({ hasText: 'Carte de test Qu3nzo' }).waitFor({ timeout: T });
    }, { needs: ready('og_scrap_url') });

    await test('the pane survives a reload and closes with its back button', async () => {
      // The clients share one credential store, which holds the session that
      // signed in last (B's): B's tab reloads into it.
      await tabB.bringToFront();
      await tabB.reload();
      await tabB.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await openFriends(tabB);
      await tabB.locator(`[data-testid="friend-row"][data-user-id="${ids.a}"]`).click();
      await pane(tabB, ids.a).locator('[data-testid="dm-message"]').filter({ hasText: 'Yo, bien reçu' }).waitFor({ timeout: T });
      await pane(tabB, ids.a).getByRole('button', { name: 'Amis', exact: true }).click();
      await pane(tabB, ids.a).waitFor({ state: 'detached', timeout: T });
    }, { needs: ready() });

  } finally {
    for (const t of [tabA, tabB]) if (t) await t.close().catch(() => undefined);
    site.close();
    await page.bringToFront().catch(() => undefined);
  }
}
