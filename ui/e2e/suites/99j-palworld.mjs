// The Palworld companion tried as a new group admin would: A creates a group
// that plays Palworld, opens Admin › Stats, types 5000 for a boss Pal (the
// field shows 1000), saves ("Barème enregistré") and finds his weights after
// a reload; B, a plain member, is refused. Then A hosts a local Palworld
// server party, records its data folder (a fixture world save on this
// machine) through "Importer un serveur existant", and the Stats section
// ranks the world's players with the group's weights.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { challengeFields, closeToasts, openClientAs, openPartyByCode, reloadAs, sqlRunner, testWithShots } from '../support.mjs';

// A GVAS-like property stream holding what the save reader looks for.
function saveWriter() {
  const parts = [];
  const w = {
    raw: (b) => (parts.push(Buffer.isBuffer(b) ? b : Buffer.from(b, 'latin1')), w),
    u8: (v) => w.raw(Buffer.from([v])),
    u32: (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); return w.raw(b); },
    i32: (v) => { const b = Buffer.alloc(4); b.writeInt32LE(v); return w.raw(b); },
    zeros: (n) => w.raw(Buffer.alloc(n)),
    fstring: (s) => w.i32(s.length + 1).raw(s).u8(0),
    guid: (first) => w.u32(first).raw(Buffer.alloc(12, 0xab)),
    int: (name, v) => w.fstring(name).fstring('IntProperty').zeros(8).u8(0).i32(v),
    text: (name, s, type = 'StrProperty') => w.fstring(name).fstring(type).zeros(8).u8(0).fstring(s),
    flag: (name) => w.fstring(name).fstring('BoolProperty').zeros(8).u8(1).u8(0),
    uid: (name, v) => w.fstring(name).fstring('StructProperty').zeros(8).fstring('Guid').guid(v),
    bytes: () => Buffer.concat(parts),
  };
  return w;
}

function worldSave(players, pals) {
  const w = saveWriter();
  w.raw('GVAS').u32(3).u32(522).zeros(16).fstring('/Script/Pal.PalWorldSaveGame');
  for (const p of players) {
    w.uid('PlayerUId', p.uid).text('CharacterID', 'Player', 'NameProperty').flag('IsPlayer').int('Level', p.level).text('NickName', p.name);
  }
  for (const p of pals) {
    w.text('CharacterID', p.id, 'NameProperty').int('Level', p.level).uid('OwnerPlayerUId', p.owner);
    if (p.lucky) w.flag('IsRarePal');
  }
  w.fstring('None').zeros(4);
  const gvas = w.bytes();
  // Wrapped as the dedicated server writes it: sizes, "PlZ", type 1, zlib.
  const packed = deflateSync(gvas);
  return saveWriter().u32(gvas.length).u32(packed.length).raw('PlZ1').raw(packed).bytes();
}

export default async function palworld(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('p99ja');
  const b = newAccount('p99jb');
  const groupName = `Palworld ${stamp}`;
  const title = `Pal local ${stamp.slice(-5)}`;
  const COMMANDS = ['group_create', 'group_game_add', 'group_party_create', 'palworld_stats_get', 'palworld_stats_set', 'palworld_stats_for_party', 'palworld_world_stats'];
  const work = mkdtempSync(join(tmpdir(), 'qzn-e2e-99j-'));
  const dataDir = join(work, 'pal-data');
  const tokens = {};
  const ids = {};
  let groupId = '';
  let tab = null;
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyTab = async () => !!(tab && groupId) && (await ready());
  const test = testWithShots(h, '99j-palworld', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const weights = () => tab.locator('[data-testid="admin-palworld-weights"]');
  const field = (label) => weights().getByLabel(label, { exact: true });

  const openStatsTab = async () => {
    await tab.bringToFront();
    await closeToasts(tab);
    await tab.click('nav [data-tab="groupes"]');
    await tab.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    await tab.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    await tab.getByRole('tab', { name: 'Admin', exact: true }).click();
    await tab.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Stats', exact: true }).click();
    await weights().waitFor({ timeout: T });
  };

  try {
    await test('A creates a group that plays Palworld; B joins it as a plain member', async () => {
      for (const [k, who] of Object.entries({ a, b })) {
        const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
        assert(reg.ok, `registration of ${k} refused: ${reg.error}`);
        tokens[k] = reg.value?.token ?? reg.value?.session?.token;
        ids[k] = sql(`SELECT id FROM users WHERE email = '${who.email}'`);
      }
      const group = await backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      const game = await backend('group_game_add', { token: tokens.a, groupId, game: 'palworld', serverId: null, displayName: 'Palworld' });
      assert(game.ok, `group_game_add: ${game.error}`);
      sql(`INSERT INTO group_members (group_id, user_id, role) VALUES ('${groupId}', ${ids.b}, 'member')`);
      tab = await openClientAs(h, a, 'client-99ja');
    }, { needs: ready });

    await test('A types 5000 for a boss Pal: the field shows 1000, the saved weights come back after a reload', async () => {
      await openStatsTab();
      // A group that never saved weights shows the defaults.
      await tab.waitForFunction(() => document.querySelector('[data-testid="admin-palworld-weights"] [data-weight="wPlayerLevel"]')?.value === '5', null, { timeout: T });
      await field('Pal boss / alpha').fill('5000');
      await field('Pal boss / alpha').blur();
      assert((await field('Pal boss / alpha').inputValue()) === '1000', `the boss weight shows ${await field('Pal boss / alpha').inputValue()}`);
      await field('Niveau du joueur').fill('2');
      await field('Pal normal').fill('-3');
      await weights().scrollIntoViewIfNeeded();
      await shot('99j-weights-typed');
      await weights().getByRole('button', { name: 'Enregistrer le barème' }).click();
      await toast('Barème enregistré').waitFor({ timeout: T });
      const row = sql(`SELECT w_player_level, w_pal_level, w_pal_normal, w_pal_shiny, w_pal_boss FROM group_palworld_stats WHERE group_id = '${groupId}'`);
      assert(row === '2\t1\t0\t2\t1000', `stored weights: ${row}`);
      assert((await field('Pal normal').inputValue()) === '0', 'the stored answer did not replace what was typed');
      await closeToasts(tab);
      // Escape leaves nothing half open; a reload shows what was stored.
      await tab.keyboard.press('Escape');
      await reloadAs(h, tab, a);
      await openStatsTab();
      await tab.waitForFunction(() => document.querySelector('[data-testid="admin-palworld-weights"] [data-weight="wPalBoss"]')?.value === '1000', null, { timeout: T });
      assert((await field('Niveau du joueur').inputValue()) === '2', 'the player-level weight was not kept');
      await weights().scrollIntoViewIfNeeded();
      await shot('99j-weights-after-reload');
      // B is a member, not an admin: his save is refused and changes nothing.
      const refused = await backend('palworld_stats_set', { token: tokens.b, groupId, config: { wPlayerLevel: 9, wPalLevel: 9, wPalNormal: 9, wPalShiny: 9, wPalBoss: 9 } });
      assert(!refused.ok && refused.error === 'Réservé aux admins du groupe.', `B's save: ${JSON.stringify(refused)}`);
      assert(sql(`SELECT w_pal_boss FROM group_palworld_stats WHERE group_id = '${groupId}'`) === '1000', 'a refused save changed the weights');
    }, { needs: readyTab });

    await test("a local Palworld party's statistics rank a fixture world with the group's weights", async () => {
      // Ana: level 10, one boss (level 40); Bob: level 30, two normal pals;
      // Cid: level 20, one lucky pal. With 2 per level, 1 per pal level, 0 per
      // normal, 2 per shiny and 1000 per boss: Ana 1060, Bob 65, Cid 47.
      mkdirSync(join(dataDir, 'Pal/Saved/SaveGames/0/0A1B2C3D'), { recursive: true });
      writeFileSync(join(dataDir, 'Pal/Saved/SaveGames/0/0A1B2C3D/Level.sav'), worldSave(
        [{ uid: 0x1f, name: 'Ana', level: 10 }, { uid: 0x2f, name: 'Bob', level: 30 }, { uid: 0x3f, name: 'Cid', level: 20 }],
        [{ id: 'BOSS_Anubis', level: 40, owner: 0x1f }, { id: 'SheepBall', level: 3, owner: 0x2f }, { id: 'Lamball', level: 2, owner: 0x2f },
          { id: 'Foxparks', level: 5, owner: 0x3f, lucky: true }],
      ));
      const party = await backend('group_party_create', {
        token: tokens.a, groupId, partyType: 'dedicated_local', title, gameSlug: 'palworld', capacity: null, connectionInfo: '127.0.0.1:8211', description: null, visibility: 'group',
      });
      assert(party.ok, `group_party_create: ${party.error}`);
      const [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      await openPartyByCode(tab, T, partyId, code);
      await tab.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: T });
      const section = (id) => tab.locator(`[data-testid="server-sections"] [role="tab"][data-section="${id}"]`);
      await section('rcon').click({ timeout: T });
      const installed = tab.locator('[data-testid="installed-panel"]');
      await installed.getByText('Importer un serveur existant').click({ timeout: T });
      await tab.selectOption('[data-testid="import-preset"]', 'palworld-docker');
      await tab.fill('[data-testid="import-data-dir"]', dataDir);
      await tab.fill('[data-testid="import-container"]', `qzn99j-${stamp}`);
      await installed.getByRole('button', { name: 'Importer', exact: true }).click();
      await toast('Qu3nzo peut maintenant le piloter.').waitFor({ timeout: T });
      await closeToasts(tab);

      await section('stats').click({ timeout: T });
      const ranking = tab.locator('[data-testid="palworld-ranking"]');
      await ranking.locator('[data-player="Cid"]').waitFor({ timeout: 3 * T });
      const rows = await ranking.locator('[data-player]').evaluateAll((els) => els.map((e) => `${e.getAttribute('data-player')}:${e.getAttribute('data-score')}`));
      assert(rows.join(' ') === 'Ana:1060 Bob:65 Cid:47', `ranking by score: ${rows.join(' ')}`);
      assert((await tab.locator('[data-testid="palworld-weights"]').innerText()).includes('boss ×1000'), 'the weights shown are not the group\'s');
      await shot('99j-palworld-ranking');
      await tab.locator('[data-testid="palworld-stats"] [role="tab"][data-view="byPals"]').click();
      const byPals = await ranking.locator('[data-player]').first().getAttribute('data-player');
      assert(byPals === 'Bob', `most pals: ${byPals}`);
      await tab.locator('[data-testid="palworld-stats"] [role="tab"][data-view="species"]').click();
      await tab.locator('[data-testid="palworld-species"] [data-species="Anubis"]').getByText('Ana').waitFor({ timeout: T });
      await shot('99j-palworld-species');
    }, { needs: readyTab });
  } finally {
    await tab?.close().catch(() => undefined);
    rmSync(work, { recursive: true, force: true });
  }
}
