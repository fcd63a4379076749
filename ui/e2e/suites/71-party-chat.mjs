// Party chat with two new accounts on one database, each on its own client:
// host A makes a category and a channel, drags the channel into the category,
// and the order survives a reload; member B writes a formatted message and a
// reply, and A deletes the message as ADMIN; A reserves "Écrire" on that
// channel to a role B lacks and B's composer turns off; unticking ADMIN on
// the "owner" role is refused on screen without a call.
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, openPartyByCode, publicPartyOf, sqlRunner } from '../support.mjs';

export default async function partyChat(h) {
  const { test: runTest, page, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Chat ${stamp}`;
  const title = `Salons ${stamp.slice(-5)}`;
  const category = `Stratégie ${stamp.slice(-4)}`;
  const channelName = `annonces-${stamp.slice(-4)}`;
  const a = newAccount('qa');
  const b = newAccount('qb');
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_join', 'group_party_get', 'parties_global_list', 'party_my_permissions',
    'party_channels_list', 'party_channel_create', 'party_categories_list', 'party_category_create', 'party_channels_reorder', 'party_channel_my_caps',
    'party_chat_list', 'party_chat_send', 'party_chat_delete'];
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needs = (...more) => async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all([...COMMANDS, ...more].map(has))).every(Boolean);
  let partyId = '';
  let code = '';
  let tabA = null;
  let tabB = null;
  let categoryId = '';
  let channelId = '';
  let generalId = '';
  let messageId = '';
  const ready = (...more) => async () => !!(tabA && partyId) && (await needs(...more)());
  const readyBoth = (...more) => async () => !!tabB && (await ready(...more)());

  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        for (const [label, t] of [['a', tabA], ['b', tabB]]) if (t) await t.screenshot({ path: join(artifacts, `failed-party-chat-${label}-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const screenOf = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${partyId}"]`);
  const until = async (read, want, what, tries = 50) => {
    let got = read();
    for (let i = 0; i < tries && got !== want; i++) {
      await page.waitForTimeout(200);
      got = read();
    }
    assert(got === want, `${what}: ${got} instead of ${want}`);
  };
  // Opens the party from the parties scope, found by its code.
  const openParty = async (p) => {
    await openPartyByCode(p, T, partyId, code);
    await screenOf(p).locator('[data-testid="party-channels"] [data-testid="party-channel"]').first().waitFor({ timeout: T });
  };
  const channelRow = (p, id) => screenOf(p).locator(`[data-testid="party-channel"][data-channel-id="${id}"]`);
  const openChannel = async (p, id) => {
    await channelRow(p, id).locator('.qzn-pch-open').click();
    await screenOf(p).locator(`[data-testid="party-channel-view"][data-channel-id="${id}"] [data-testid="party-composer"]`).waitFor({ timeout: T });
  };

  await test('A hosts a public party that B joins; A opens a client of his own', async () => {
    ({ partyId, code } = await publicPartyOf(h, sql, { host: a, guest: b, groupName, title }));
    // B's client comes after A's reload: the clients share one credential
    // store, from which a reloaded page takes the last signed-in session.
    tabA = await openClientAs(h, a, 'client-qa');
  }, { needs: needs() });

  await test('A makes a category and a channel from the channel column', async () => {
    await openParty(tabA);
    generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${partyId} AND is_default = 1`);
    const column = screenOf(tabA).locator('[data-testid="party-channels"]');
    await column.locator('[data-testid="party-category-new"]').click();
    await column.locator('[data-testid="party-category-name"]').fill(category);
    await column.locator('[data-testid="party-category-name"]').press('Enter');
    await toast(tabA, 'Catégorie créée').waitFor({ timeout: T });
    categoryId = sql(`SELECT id FROM party_channel_categories WHERE party_id = ${partyId} AND name = '${category}'`);
    assert(/^\d+$/.test(categoryId), `category not stored: ${categoryId}`);
    await column.locator(`[data-testid="party-category"][data-category-id="${categoryId}"]`).waitFor({ timeout: T });
    await column.locator('[data-testid="party-channel-new"]').click();
    await column.locator('[data-testid="party-channel-name"]').fill(channelName);
    await column.locator('[data-testid="party-channel-name"]').press('Enter');
    await toast(tabA, 'Channel créé').waitFor({ timeout: T });
    channelId = sql(`SELECT id FROM party_channels WHERE party_id = ${partyId} AND name = '${channelName}'`);
    assert(/^\d+$/.test(channelId), `channel not stored: ${channelId}`);
    await channelRow(tabA, channelId).waitFor({ timeout: T });
    await shotOf(tabA, '71-a-category-and-channel');
  }, { needs: ready() });

  await test('A drags the channel into the category and the order survives a reload', async () => {
    await closeToasts(tabA);
    const handle = channelRow(tabA, channelId).locator('.qzn-pch-open');
    const from = await handle.boundingBox();
    const target = screenOf(tabA).locator(`[data-testid="party-category"][data-category-id="${categoryId}"] [data-testid="party-channel-container"]`);
    // Dropped outside every container first: nothing moves and nothing is sent.
    const members = await screenOf(tabA).locator('[data-testid="party-members"]').boundingBox();
    await tabA.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await tabA.mouse.down();
    await tabA.mouse.move(from.x + from.width / 2 + 10, from.y + from.height / 2, { steps: 3 });
    await tabA.mouse.move(members.x + members.width / 2, members.y + members.height / 2, { steps: 10 });
    await tabA.mouse.up();
    await channelRow(tabA, channelId).locator('xpath=ancestor::*[@data-container="none"]').waitFor({ timeout: T });
    assert(sql(`SELECT IFNULL(category_id, 'none') FROM party_channels WHERE id = ${channelId}`) === 'none', 'a drop outside moved the channel');
    await tabA.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await tabA.mouse.down();
    // Past the 6-pixel threshold first, then over the empty category, which offers itself.
    await tabA.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + 12, { steps: 4 });
    await target.getByText('Glisse un salon ici').waitFor({ timeout: T });
    const to = await target.boundingBox();
    await tabA.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
    await shotOf(tabA, '71-a-dragging');
    await tabA.mouse.up();
    await until(() => sql(`SELECT IFNULL(category_id, 'none') FROM party_channels WHERE id = ${channelId}`), categoryId, 'category of the dragged channel');
    await tabA.reload();
    await tabA.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await openParty(tabA);
    await screenOf(tabA).locator(`[data-testid="party-category"][data-category-id="${categoryId}"] [data-testid="party-channel"][data-channel-id="${channelId}"]`).waitFor({ timeout: T });
    await shotOf(tabA, '71-a-order-after-reload');
  }, { needs: ready() });

  await test('B writes a formatted message and a reply; A deletes the message as ADMIN', async () => {
    tabB = await openClientAs(h, b, 'client-qb');
    await openParty(tabB);
    await openChannel(tabB, channelId);
    const input = screenOf(tabB).locator('[data-testid="party-chat-input"]');
    await input.click();
    await tabB.keyboard.press('Control+b');
    await tabB.keyboard.type('Bienvenue');
    await tabB.keyboard.press('Control+b');
    await tabB.keyboard.type(' à tous');
    await tabB.keyboard.press('Enter');
    const first = screenOf(tabB).locator('[data-testid="party-message"]').filter({ hasText: 'Bienvenue à tous' });
    await first.waitFor({ timeout: T });
    assert((await first.locator('[data-testid="party-message-content"] b').count()) === 1, 'the bold part is not bold');
    messageId = await first.getAttribute('data-message-id');
    await first.hover();
    await first.getByRole('button', { name: 'Répondre' }).click();
    await screenOf(tabB).locator('[data-testid="party-chat-replying"]').waitFor({ timeout: T });
    await input.click();
    await tabB.keyboard.type('Et une réponse');
    await tabB.keyboard.press('Enter');
    const reply = screenOf(tabB).locator('[data-testid="party-message"]').filter({ hasText: 'Et une réponse' });
    await reply.locator(`[data-testid="party-message-reply"][data-reply-to="${messageId}"]`).waitFor({ timeout: T });
    assert(sql(`SELECT content FROM party_messages WHERE id = ${messageId}`).includes('<b>Bienvenue</b>'), 'the stored message lost its bold part');
    await shotOf(tabB, '71-b-message-and-reply');

    await tabA.bringToFront();
    await openChannel(tabA, channelId);
    const seen = screenOf(tabA).locator(`[data-testid="party-message"][data-message-id="${messageId}"]`);
    await seen.waitFor({ timeout: budget(4000) + T });
    await seen.hover();
    // Not A's own message: no edit, but the delete of an ADMIN holder.
    assert((await seen.getByRole('button', { name: 'Modifier' }).count()) === 0, 'A may edit B\'s message');
    await seen.locator('[data-testid="party-message-delete"]').click();
    await seen.getByText('Message supprimé.').waitFor({ timeout: T });
    assert(sql(`SELECT deleted_at IS NOT NULL FROM party_messages WHERE id = ${messageId}`) === '1', 'the message is not marked deleted');
    // B's reply now quotes a deleted message.
    await tabB.bringToFront();
    await reply.locator('[data-testid="party-message-reply"]').getByText('message supprimé').waitFor({ timeout: budget(4000) + T });
    await shotOf(tabA, '71-a-deleted-as-admin');
  }, { needs: ready() });

  await test('A reserves "Écrire" on the channel to a role B lacks, and B\'s composer turns off', async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    const row = channelRow(tabA, channelId);
    await row.hover();
    await row.getByRole('button', { name: 'Gérer le channel' }).click();
    await tabA.getByRole('menuitem', { name: 'Permissions' }).click();
    const perms = tabA.locator('[data-testid="party-channel-perms"]');
    await perms.waitFor({ timeout: T });
    const ownerSend = perms.locator('tr[data-role-name="owner"] input[data-cap="can_send"]');
    await ownerSend.check();
    await until(() => sql(`SELECT can_send FROM party_channel_role_perms p JOIN party_roles r ON r.id = p.role_id WHERE p.channel_id = ${channelId} AND r.name = 'owner'`), '1', 'the reserved capability');
    await perms.locator('th[data-cap="can_send"]').getByText('restreint').waitFor({ timeout: T });
    await shotOf(tabA, '71-a-write-reserved');
    await tabA.keyboard.press('Escape');
    // B opens the channel again: the capability is read when a channel opens.
    await tabB.bringToFront();
    await closeToasts(tabB);
    await openChannel(tabB, generalId);
    await openChannel(tabB, channelId);
    const composer = screenOf(tabB).locator('[data-testid="party-composer"]');
    await screenOf(tabB).locator('[data-testid="party-composer"][data-allowed="false"]').waitFor({ timeout: T });
    await composer.getByText('Écriture non autorisée dans ce salon').waitFor({ timeout: T });
    // A, holding the owner role, still writes there.
    await tabA.bringToFront();
    await screenOf(tabA).locator('[data-testid="party-composer"][data-allowed="true"]').waitFor({ timeout: T });
    await shotOf(tabB, '71-b-composer-off');
  }, { needs: readyBoth('party_channel_perms_get', 'party_channel_perms_set', 'party_roles_list') });

  await test('Unticking ADMIN on "owner" is refused on screen without a call', async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    const before = sql(`SELECT permissions FROM party_roles WHERE party_id = ${partyId} AND name = 'owner'`);
    await screenOf(tabA).getByRole('button', { name: 'Administration' }).click();
    const admin = tabA.locator('[data-testid="party-admin"]');
    await admin.getByRole('tab', { name: 'Rôles', exact: true }).click();
    const owner = admin.locator('[data-testid="party-role"][data-role-name="owner"]');
    const bit = owner.locator('input[data-bit="32"]');
    await bit.waitFor({ timeout: T });
    assert(await bit.isChecked(), 'owner does not hold ADMIN');
    await bit.click();
    await toast(tabA, 'host doit garder ADMIN').waitFor({ timeout: T });
    assert(await bit.isChecked(), 'the ADMIN box went off');
    assert((await owner.getAttribute('aria-busy')) !== 'true', 'an update is running');
    assert(sql(`SELECT permissions FROM party_roles WHERE party_id = ${partyId} AND name = 'owner'`) === before, 'the owner role changed');
    await shotOf(tabA, '71-a-owner-keeps-admin');
    await tabA.keyboard.press('Escape');
    await admin.waitFor({ state: 'detached', timeout: T });
    for (const t of [tabA, tabB]) await closeToasts(t);
  }, { needs: ready('party_roles_list', 'party_role_update') });
}
