// The party role editor as a new host would use it: A owns a party, opens
// its administration's "Rôles" tab, creates a role, gives it "Gérer
// channels", finds that "owner" keeps ADMIN without any call being sent,
// renames the role and deletes it.
import { join } from 'node:path';
import { budget, challengeFields, closeToasts, openClientAs, sqlRunner, waitUntil } from '../support.mjs';

export default async function partyRoles(h) {
  const { test: runTest, page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const title = `Rôles ${stamp.slice(-5)}`;
  const a = newAccount('ra');
  const COMMANDS = ['group_create', 'group_party_create', 'group_party_get', 'parties_global_list', 'party_my_permissions', 'party_roles_list',
    'party_role_create', 'party_role_update', 'party_role_delete'];
  let tab = null;
  let partyId = '';
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyParty = async () => !!(tab && partyId) && (await ready());

  let failures = 0;
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-party-roles-${++failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const roleRow = (name) => tab.locator(`[data-testid="party-role"][data-role-name="${name}"]`);
  // The starting roles are found by the names the server stores and read by their labels.
  const SHOWN = { owner: 'Propriétaire', admin: 'Admin', 'modérateur': 'Modérateur', membre: 'Membre' };
  const bitOf = (name, label) => roleRow(name).getByLabel(`${label} — ${SHOWN[name] ?? name}`, { exact: true });
  const stored = (name) => sql(`SELECT permissions FROM party_roles WHERE party_id = ${partyId} AND name = '${name}'`);

  await test('A owns a party and opens its administration on the "Rôles" tab', async () => {
    const reg = await backend('auth_register', { email: a.email, pseudo: a.pseudo, password: a.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    const token = reg.value?.token ?? reg.value?.session?.token;
    const group = await backend('group_create', { token, name: `Rôles ${stamp}`, description: null, icon: null, country: 'FR', city: 'Lyon' });
    assert(group.ok, `group_create: ${group.error}`);
    const groupId = sql(`SELECT id FROM \`groups\` WHERE name = 'Rôles ${stamp}'`);
    const party = await backend('group_party_create', {
      token, groupId, partyType: 'community', title, gameSlug: null, capacity: null, connectionInfo: null, description: null, visibility: 'group',
    });
    assert(party.ok, `group_party_create: ${party.error}`);
    partyId = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
    tab = await openClientAs(h, a, 'client-ra');
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="servers"]');
    const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    const screen = pane.locator(`[data-testid="party-screen"][data-party-id="${partyId}"]`);
    await screen.getByRole('button', { name: 'Administration' }).click({ timeout: T });
    await tab.locator('[data-testid="party-admin"]').getByRole('tab', { name: 'Rôles', exact: true }).click();
    await tab.getByText('Rôles & permissions (4)').waitFor({ timeout: T });
    for (const name of ['owner', 'admin', 'modérateur', 'membre']) await roleRow(name).waitFor({ timeout: T });
    assert((await tab.locator('[data-testid="party-role-delete"]').count()) === 2, 'owner or membre offers a deletion');
    await shot('73-roles-tab');
  }, { needs: ready });

  await test('A creates "Arbitre" and gives it "Gérer channels"', async () => {
    await tab.click('[data-testid="party-role-new"]');
    await tab.fill('[data-testid="party-role-name-input"]', 'Arbitre');
    await tab.press('[data-testid="party-role-name-input"]', 'Enter');
    await toast('Rôle créé').waitFor({ timeout: T });
    await roleRow('Arbitre').waitFor({ timeout: T });
    assert(stored('Arbitre') === '3', `a new role speaks and writes: ${stored('Arbitre')}`);
    await bitOf('Arbitre', 'Gérer channels').check();
    await waitUntil(h, 'the bit saved', () => stored('Arbitre') === '7', T).catch(() => undefined);
    assert(stored('Arbitre') === '7', `the bit was not saved: ${stored('Arbitre')}`);
    await shot('73-role-created');
  }, { needs: readyParty });

  await test('unticking ADMIN on "owner" is refused on the spot, without a call', async () => {
    // Calls leave through the bridge's socket: count the frames naming the update.
    await tab.evaluate(() => {
      const w = window;
      w.__roleUpdates = 0;
      const send = WebSocket.prototype.send;
      w.__restoreSend = () => { WebSocket.prototype.send = send; };
      WebSocket.prototype.send = function watched(data) {
        if (typeof data === 'string' && data.includes('party_role_update')) w.__roleUpdates += 1;
        return send.call(this, data);
      };
    });
    // The watch sees a real update: the same frame count rises for one.
    await bitOf('Arbitre', 'Kick').check();
    await waitUntil(h, 'the second bit saved', () => stored('Arbitre') === '23', T).catch(() => undefined);
    assert(await tab.evaluate(() => window.__roleUpdates) === 1, 'the frame watch missed an update');
    await bitOf('owner', 'ADMIN').click();
    await toast('host doit garder ADMIN').waitFor({ timeout: T });
    const sent = await tab.evaluate(() => { window.__restoreSend(); return window.__roleUpdates; });
    assert(await bitOf('owner', 'ADMIN').isChecked(), 'ADMIN was unticked on owner');
    assert(sent === 1, `a role update was sent for owner (${sent - 1})`);
    assert(stored('owner') === '255', `owner changed: ${stored('owner')}`);
    await shot('73-owner-keeps-admin');
  }, { needs: readyParty });

  await test('A renames "Arbitre" and deletes it', async () => {
    await closeToasts(tab);
    await roleRow('Arbitre').getByRole('button', { name: 'Renommer' }).click();
    await tab.fill('[data-testid="party-role-name-input"]', 'Juge');
    await tab.press('[data-testid="party-role-name-input"]', 'Enter');
    await roleRow('Juge').waitFor({ timeout: T });
    assert(stored('Juge') === '23', 'the renamed role lost its bits');
    // The confirmation is accepted by the tab.
    await roleRow('Juge').locator('[data-testid="party-role-delete"]').click();
    await toast('Rôle supprimé').waitFor({ timeout: T });
    await roleRow('Juge').waitFor({ state: 'detached', timeout: T });
    assert(sql(`SELECT COUNT(*) FROM party_roles WHERE party_id = ${partyId} AND name = 'Juge'`) === '0', 'the role is still stored');
    await shot('73-role-deleted');
    await closeToasts(tab);
    await tab.keyboard.press('Escape');
  }, { needs: readyParty });

  await tab?.close().catch(() => undefined);
}
