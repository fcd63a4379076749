// One-to-one calls between two new accounts, each on its own client and tab,
// one database, with fake media devices: they become friends, A calls B
// from the conversation pane, B answers from the incoming-call toast, both
// peer connections reach `connected`, B hangs up and A is told the call
// ended.
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, openClientAs } from '../support.mjs';

export default async function calls(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, newAccount, artifacts } = h;
  const a = newAccount('cla');
  const b = newAccount('clb');
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const COMMANDS = ['friend_send_request', 'friend_accept', 'friends_list', 'call_ring', 'call_inbox', 'call_respond', 'call_ring_status', 'call_hangup',
    'call_voice_join', 'call_voice_list', 'call_voice_ping', 'call_voice_send_signal', 'call_voice_consume_signals'];
  const needs = () => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(has))).every(Boolean);
  const ready = () => async () => !!(tabA && tabB && ids.b) && (await needs()());

  let tabA = null;
  let tabB = null;
  const ids = {};
  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, t] of [['a', tabA], ['b', tabB]]) if (t) await t.screenshot({ path: join(artifacts, `failed-call-${label}-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const overlay = (p) => p.locator('[data-testid="call-overlay"]');

  const openAs = (who, label) => openClientAs(h, who, label);

  await test('two new accounts who are friends open their own clients', async () => {
    const tokens = {};
    for (const who of [a, b]) {
      const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
      assert(reg.ok, `registration refused: ${reg.error}`);
      tokens[who.pseudo] = reg.value?.token ?? reg.value?.session?.token;
      const id = String(reg.value?.user?.id ?? reg.value?.user_id ?? reg.value?.userId ?? '');
      ids[who === a ? 'a' : 'b'] = id || String((await backend('auth_load_session', { token: tokens[who.pseudo] })).value?.user?.id ?? '');
    }
    assert(ids.a && ids.b, `user ids not found: ${JSON.stringify(ids)}`);
    const sent = await backend('friend_send_request', { token: tokens[b.pseudo], targetUserId: ids.a });
    assert(sent.ok, `friend_send_request: ${sent.error}`);
    const accepted = await backend('friend_accept', { token: tokens[a.pseudo], peerUserId: ids.b });
    assert(accepted.ok, `friend_accept: ${accepted.error}`);
    tabA = await openAs(a, 'client-cla');
    tabB = await openAs(b, 'client-clb');
  }, { needs: needs() });

  await test('A calls B from the conversation pane; B answers from the toast and both peer connections connect', async () => {
    await tabA.bringToFront();
    await tabA.click('nav [data-tab="amis"]');
    await tabA.waitForSelector('[data-testid="friends-scope"]', { timeout: T });
    await tabA.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`).click();
    const pane = tabA.locator(`[data-testid="conversation-pane"][data-user-id="${ids.b}"]`);
    await pane.waitFor({ timeout: T });
    await pane.getByRole('button', { name: 'Appel audio' }).click();
    await overlay(tabA).getByText('Appel en cours…').first().waitFor({ timeout: T });
    await shotOf(tabA, '68-calling-a');

    await tabB.bringToFront();
    const ring = toast(tabB, `${a.pseudo} t'appelle`);
    await ring.waitFor({ timeout: budget(15000) });
    await ring.getByText('Appel audio entrant').waitFor({ timeout: T });
    await shotOf(tabB, '68-incoming-b');
    await ring.getByRole('button', { name: 'Répondre' }).click();
    await overlay(tabB).waitFor({ timeout: T });

    for (const [p, peer] of [[tabB, ids.a], [tabA, ids.b]]) {
      await p.locator(`[data-testid="call-overlay"][data-state="connected"]`).waitFor({ timeout: T });
      await p.locator('[data-testid="call-overlay"][data-connection="connected"]').waitFor({ timeout: budget(30000) });
      await p.getByTestId('call-state').filter({ hasText: 'Connecté' }).waitFor({ timeout: T });
      assert(peer, 'no peer');
    }
    // A's voice plays on B through a live remote audio track.
    const live = await tabB.evaluate((id) => {
      const el = document.querySelector(`[data-testid="remote-audio"][data-user-id="${id}"]`);
      const s = el && el.srcObject;
      return !!s && s.getAudioTracks().some((t) => t.readyState === 'live');
    }, ids.a);
    assert(live, 'B receives no live audio track from A');
    await shotOf(tabB, '68-connected-b');
  }, { needs: ready() });

  await test('B hangs up; A sees "Appel terminé" and both overlays close', async () => {
    await tabB.bringToFront();
    await tabB.getByTestId('call-hangup').click();
    await overlay(tabB).waitFor({ state: 'detached', timeout: T });
    await tabA.bringToFront();
    await toast(tabA, 'Appel terminé').waitFor({ timeout: budget(15000) });
    await toast(tabA, `${b.pseudo} a raccroché.`).waitFor({ timeout: T });
    await shotOf(tabA, '68-ended-a');
    await overlay(tabA).waitFor({ state: 'detached', timeout: T });
    for (const p of [tabA, tabB]) await closeToasts(p);
  }, { needs: ready() });

  for (const t of [tabA, tabB]) await t?.close().catch(() => undefined);
}
