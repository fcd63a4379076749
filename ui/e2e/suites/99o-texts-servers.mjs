// The server screens and account settings as a new user reads them in English
// and in Arabic: A hosts a Minecraft server party (its files on the loopback
// SFTP server, with a server log to rank) and an ETLegacy one (its console on
// a loopback Quake-style RCON server), then opens the Docker settings and
// views, the sections Install, FTP (SFTP settings and file browser),
// Configuration, the console's logs, Stats, Mods and Match en direct, and Settings ›
// Abonnement, Confidentialité (security and personal data) and the Tier Hub.
// Each screen is photographed, and none may show a text of the French
// dictionary that the English one words differently.
import { build } from 'esbuild';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startFakeQuake, startSftp } from '../servers.mjs';
import { budget, closeToasts, commandsServed, openClientAs, openSettingsSection, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const src = resolve(dirname(fileURLToPath(import.meta.url)), '../../src');
const LANGS = ['fr', 'en', 'ar'];

/** The language files of every dictionary the front end merges (the
 *  shell's, its pieces', each area's and the staff console's sections): the
 *  files of LANGS in the folders named texts and those inside them, and in
 *  the console's staff/console/text/<section>/, as the loader reads them. */
function dictionaryFiles() {
  const out = [];
  const walk = (dir, read) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) {
        if (name !== 'generated') walk(path, read || name === 'texts' || path === join(src, 'staff/console/text'));
      } else if (read && LANGS.some((l) => name === `${l}.ts`)) out.push(path);
    }
  };
  walk(src, false);
  return out;
}

const isObject = (v) => v && typeof v === 'object';
function merge(into, from) {
  for (const [k, v] of Object.entries(from ?? {})) into[k] = isObject(v) && isObject(into[k]) ? merge({ ...into[k] }, v) : v;
  return into;
}
const leaves = (o, p = '') => Object.entries(o).flatMap(([k, v]) => (isObject(v) ? leaves(v, `${p}${k}.`) : [[`${p}${k}`, v]]));

/** The merged dictionaries of French, English and Arabic. */
async function loadDictionaries(scratch) {
  const dicts = Object.fromEntries(LANGS.map((l) => [l, {}]));
  let n = 0;
  for (const file of dictionaryFiles()) {
    const outfile = join(scratch, `dict-${n++}.mjs`);
    await build({ entryPoints: [file], bundle: true, format: 'esm', platform: 'node', outfile, logLevel: 'silent' });
    const mod = await import(pathToFileURL(outfile).href);
    for (const l of LANGS) merge(dicts[l], mod[l]);
  }
  return dicts;
}

/** What must not show in `lang`: the French texts whose English wording
 *  differs, except those the language's own dictionary also uses; texts
 *  with placeholders become patterns when their fixed words are long enough
 *  to be told apart. */
function frenchOnly(dicts, lang) {
  const own = new Set(leaves(dicts[lang]).map(([, v]) => String(v).trim()));
  const en = Object.fromEntries(leaves(dicts.en));
  const exact = new Set();
  const shaped = [];
  for (const [key, value] of leaves(dicts.fr)) {
    const text = String(value).trim();
    if (!/[A-Za-zÀ-ÿ]{2}/.test(text) || String(en[key] ?? '').trim() === text || own.has(text)) continue;
    if (/<\/?\w+\/?>/.test(text)) continue;
    if (!text.includes('{{')) {
      exact.add(text);
      continue;
    }
    const fixed = text.replace(/\{\{[^}]+\}\}/g, ' ');
    if ((fixed.match(/[A-Za-zÀ-ÿ]/g) ?? []).length < 8) continue;
    const body = text.split(/\{\{[^}]+\}\}/).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.+?');
    shaped.push(new RegExp(`^${body}$`, 's'));
  }
  return { has: (t) => exact.has(t) || shaped.some((re) => re.test(t)) };
}

/** The visible words of the elements `selector` finds: text nodes and
 *  placeholders, user content (pre, code, fields' values, the channel's
 *  name) left out. */
async function visibleTexts(tab, selector) {
  return tab.evaluate((sel) => {
    const skip = 'pre, code, textarea, script, style, .qzn-srv-head > b, [data-testid="fs-open-path"]';
    const out = new Set();
    for (const root of document.querySelectorAll(sel)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent.replace(/\s+/g, ' ').trim();
        const parent = node.parentElement;
        if (!text || !parent || parent.closest(skip)) continue;
        if (parent.getClientRects().length === 0 || getComputedStyle(parent).visibility === 'hidden') continue;
        out.add(text);
      }
      for (const field of root.querySelectorAll('[placeholder]')) if (field.getClientRects().length) out.add(field.getAttribute('placeholder').trim());
    }
    return [...out].filter(Boolean);
  }, selector);
}

const STATUS = [
  'map: oasis',
  'num score ping name            lastmsg address               qport rate',
  '--- ----- ---- --------------- ------- --------------------- ----- -----',
  '  0    10   40 ^1Alice              0 127.0.0.1:27961        1111 25000',
].join('\n');

export default async function textsOfServers(h) {
  const { page, backend, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('99oa');
  const mcTitle = `Textes MC ${stamp.slice(-5)}`;
  const etTitle = `Textes ET ${stamp.slice(-5)}`;
  const scratch = mkdtempSync(join(tmpdir(), 'qzn-e2e-99o-'));
  const served = commandsServed(h, ['group_create', 'group_party_create', 'party_sftp_config_set', 'party_sftp_list_dir', 'party_sftp_read_file', 'party_rcon_config_set', 'rcon_connect', 'rcon_send', 'party_sftp_tail_file']);
  const docker = () => !!process.env.QZN_TEST_DOCKER_HOST;
  const state = { tab: null, sftp: null, quake: null, mc: '', et: '', dicts: null };
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await served());
  const readyTab = async () => !!state.tab && !!state.dicts && (await ready());
  const test = testWithShots(h, '99o-texts', () => ({ a: state.tab }));
  const leftovers = [];

  /** Photographs the screen and notes each French text it shows in `lang`. */
  async function look(lang, name, selector) {
    const tab = state.tab;
    await closeToasts(tab);
    await tab.locator(selector).first().scrollIntoViewIfNeeded().catch(() => undefined);
    await tab.screenshot({ path: join(artifacts, `99o-${lang}-${name}.png`) });
    const banned = frenchOnly(state.dicts, lang);
    const found = (await visibleTexts(tab, selector)).filter((t) => banned.has(t));
    for (const t of found) leftovers.push(`${lang} ${name}: "${t}"`);
    return found;
  }

  async function pickLanguage(lang) {
    const tab = state.tab;
    await openSettingsSection(h, tab, 'appearance', 'settings-section-appearance');
    await tab.locator('[data-testid="settings-language"]').selectOption(lang);
    await waitUntil(h, `the page in ${lang}`, async () => (await tab.getAttribute('html', 'lang')) === lang, T);
    await closeSettings();
  }

  async function closeSettings() {
    const tab = state.tab;
    await tab.locator('.qzn-backbar button').first().click({ timeout: T });
    await tab.locator('[data-testid="settings"]').waitFor({ state: 'detached', timeout: T });
  }

  /** Opens the server channel of `partyId` from the servers scope, leaving any party open first. */
  async function openServer(partyId) {
    const tab = state.tab;
    await closeToasts(tab);
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="servers"]');
    const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
    const back = pane.locator('.qzn-party-back');
    if (await back.count()) await back.first().click();
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    const screen = pane.locator(`[data-testid="party-screen"][data-party-id="${partyId}"]`);
    await screen.locator('[data-testid="party-channel"][data-kind^="dedicated"] .qzn-pch-open').first().click({ timeout: T });
    await screen.locator('[data-testid="server-sections"]').waitFor({ timeout: T });
    return screen.locator('[data-testid="server-sections"]');
  }
  const section = (sections, id) => sections.locator(`[role="tab"][data-section="${id}"]`).click({ timeout: T });

  try {
    await test('A hosts a Minecraft server party with its files and an ETLegacy one with its console', async () => {
      state.dicts = await loadDictionaries(scratch);
      assert(leaves(state.dicts.fr).length > 5000 && leaves(state.dicts.ar).length === leaves(state.dicts.fr).length, 'the dictionaries were not read');
      state.sftp = await startSftp({ user: 'mc99o', password: 'sftp-99o' });
      mkdirSync(join(state.sftp.root, 'logs'), { recursive: true });
      writeFileSync(join(state.sftp.root, 'logs/latest.log'), [
        '[12:00:00] [Server thread/INFO]: Steve joined the game',
        '[12:00:05] [Server thread/INFO]: Alex joined the game',
        '[12:03:00] [Server thread/INFO]: Alex was slain by Steve',
        '',
      ].join('\n'));
      writeFileSync(join(state.sftp.root, 'server.properties'), 'motd=Qu3nzo\nmax-players=10\n');
      mkdirSync(join(state.sftp.root, 'legacy'), { recursive: true });
      writeFileSync(join(state.sftp.root, 'legacy/games_mp.log'), '  0:00 InitGame: \\mapname\\oasis\n  0:01 ClientUserinfoChanged: 0 n\\^1Alice\\t\\1\\c\\0\n');
      state.quake = await startFakeQuake({ password: 'rcon-99o', answers: { status: STATUS } });

      const { token } = await registerByCommand(h, sql, a);
      const groupName = `Textes ${stamp}`;
      const group = await backend('group_create', { token, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      const make = async (title, gameSlug, connectionInfo) => {
        const party = await backend('group_party_create', { token, groupId, partyType: 'dedicated', title, gameSlug, capacity: null, connectionInfo, description: null, visibility: 'group' });
        assert(party.ok, `group_party_create: ${party.error}`);
        const id = sql(`SELECT id FROM group_parties WHERE title = '${title}'`);
        const files = await backend('party_sftp_config_set', { token, partyId: Number(id), protocol: 'sftp', host: '127.0.0.1', port: state.sftp.port, username: state.sftp.user, basePath: '/', password: state.sftp.password });
        assert(files.ok, `party_sftp_config_set: ${files.error}`);
        return id;
      };
      state.mc = await make(mcTitle, 'minecraft', '127.0.0.1:25565');
      state.et = await make(etTitle, 'etlegacy', `127.0.0.1:${state.quake.port}`);
      const rcon = await backend('party_rcon_config_set', { token, partyId: Number(state.et), game: 'etlegacy', host: '127.0.0.1', port: state.quake.port, password: 'rcon-99o' });
      assert(rcon.ok, `party_rcon_config_set: ${rcon.error}`);
      state.tab = await openClientAs(h, a, 'client-99oa');
      // The Modrinth catalogue answers from here: one hit, no version.
      await state.tab.route('https://api.modrinth.com/**', async (route) => {
        const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': '*', 'access-control-allow-methods': 'GET' };
        if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
        const hits = [{ project_id: 'P99O', slug: 'lithium', title: 'Lithium 99o', description: 'Server optimisations', downloads: 4321, icon_url: null }];
        return route.fulfill({ status: 200, headers: { ...cors, 'content-type': 'application/json' }, body: JSON.stringify(route.request().url().includes('/search') ? { hits } : []) });
      });
    }, { needs: ready });

    for (const lang of ['en', 'ar']) {
      await test(`${lang}: the Docker settings and views show no French text`, async () => {
        const tab = state.tab;
        await pickLanguage(lang);
        await openSettingsSection(h, tab, 'gameservers', 'gameservers-settings');
        await tab.locator('[data-testid="gameservers-servers"]').waitFor({ timeout: T });
        await look(lang, 'docker-settings', '[data-testid="settings"]');
        for (const [view, testid] of [['dockerhub', 'docker-hub'], ['dockerimages', 'docker-images'], ['dockerdiscovery', 'docker-discovery'], ['dockerbackups', 'docker-backups']]) {
          await tab.locator(`.qzn-dk-nav [data-view="${view}"]`).first().click({ timeout: T });
          await tab.locator(`[data-testid="${testid}"]`).waitFor({ timeout: T });
          if (view === 'dockerhub') await tab.locator('[data-testid="docker-daemon"]').waitFor({ timeout: T });
          if (view === 'dockerimages') {
            await tab.locator('[data-testid="docker-image-card"][data-id="minecraft-java"] [data-action="deploy"]').click();
            await tab.locator('[data-testid="docker-wizard"]').waitFor({ timeout: T });
            await look(lang, 'docker-wizard', '[role="dialog"]');
            await tab.keyboard.press('Escape');
            await tab.locator('[data-testid="docker-wizard"]').waitFor({ state: 'detached', timeout: T });
          }
          await look(lang, view, `[data-testid="${testid}"]`);
        }
      }, { needs: async () => docker() && (await readyTab()) });

      await test(`${lang}: Install, FTP, Configuration, the logs, Stats and Mods of the Minecraft server show no French text`, async () => {
        const tab = state.tab;
        if ((await tab.getAttribute('html', 'lang')) !== lang) await pickLanguage(lang);
        const sections = await openServer(state.mc);
        await section(sections, 'install');
        await sections.locator('[data-testid="install-os"][data-family="linux"]').waitFor({ timeout: 3 * T });
        await sections.locator('[data-preset="mc-linux-direct"]').click();
        await sections.locator('[data-testid="install-step-params"]').waitFor({ timeout: T });
        await look(lang, 'install', '[data-testid="server-sections"]');

        await section(sections, 'ftp');
        await sections.locator('[data-testid="fs-entries"] button[data-name="server.properties"]').click({ timeout: 2 * T });
        await sections.locator('[data-testid="fs-view"]').waitFor({ timeout: T });
        await look(lang, 'ftp', '[data-testid="server-sections"]');

        await section(sections, 'config');
        await sections.locator('[data-testid="config-section"]').waitFor({ timeout: T });
        await sections.locator('[data-testid="config-files"], [data-testid="config-empty"]').first().waitFor({ timeout: 2 * T });
        await look(lang, 'configuration', '[data-testid="server-sections"]');

        await section(sections, 'rcon');
        for (const source of ['docker', 'game']) {
          await sections.locator(`[data-testid="rcon-console"] [role="tab"][data-tab="${source}"]`).click({ timeout: T });
          await sections.locator(`[data-testid="log-viewer-${source}"], [data-testid="log-viewer-error"]`).first().waitFor({ timeout: T });
          await look(lang, `logs-${source}`, '[data-testid="rcon-console"]');
        }

        await section(sections, 'stats');
        await sections.locator('[data-testid="mc-leaderboard"] tr[data-player="Steve"]').waitFor({ timeout: 2 * T });
        await sections.locator('[data-testid="mc-leaderboard"] tr[data-player="Steve"]').click();
        await look(lang, 'stats', '[data-testid="server-sections"]');

        await section(sections, 'mods');
        await sections.locator('[data-testid="modrinth-hit"]').first().waitFor({ timeout: 2 * T });
        await look(lang, 'mods-modrinth', '[data-testid="server-sections"]');
        await sections.locator('[data-mods-tab="curseforge"]').click({ timeout: T });
        await sections.locator('[data-testid="curseforge-key"], [data-testid="curseforge-search"], [data-testid="curseforge-error"]').first().waitFor({ timeout: 2 * T });
        await look(lang, 'mods-curseforge', '[data-testid="server-sections"]');
        await sections.locator('[data-mods-tab="local"]').click({ timeout: T });
        await sections.locator('[data-testid="local-mods-panel"] p, [data-testid="local-mods-panel"] .qzn-mods-list li').first().waitFor({ timeout: 2 * T });
        await look(lang, 'mods-local', '[data-testid="server-sections"]');
        await sections.locator('[data-mods-tab="modrinth"]').click({ timeout: T });
      }, { needs: readyTab });

      await test(`${lang}: the ETLegacy server's live match shows no French text`, async () => {
        const tab = state.tab;
        if ((await tab.getAttribute('html', 'lang')) !== lang) await pickLanguage(lang);
        const sections = await openServer(state.et);
        // The RCON section hands its stored configuration to the others once read.
        await section(sections, 'rcon');
        await sections.locator('[data-testid="rcon-delete"]').waitFor({ timeout: 2 * T });
        await section(sections, 'live');
        await sections.locator('[data-testid="live-map"]', { hasText: 'oasis' }).waitFor({ timeout: 3 * T });
        await look(lang, 'live', '[data-testid="server-sections"]');
      }, { needs: readyTab });

      await test(`${lang}: Settings › Abonnement and Confidentialité and the Tier Hub show no French text`, async () => {
        const tab = state.tab;
        if ((await tab.getAttribute('html', 'lang')) !== lang) await pickLanguage(lang);
        await openSettingsSection(h, tab, 'subscription', 'settings-subscription');
        await look(lang, 'subscription', '[data-testid="settings"]');
        await openSettingsSection(h, tab, 'privacy', 'gdpr');
        await look(lang, 'privacy', '[data-testid="settings"]');
        await closeSettings();
        await tab.click('[data-testid="scope-trigger"]');
        await tab.click('[role="option"][data-scope="apps"]');
        await tab.click('[data-testid="apps-scope"] [data-app="tierhub"]');
        await tab.locator('[data-testid="tierhub"]').waitFor({ timeout: T });
        await look(lang, 'tierhub', '[data-testid="tierhub"]');
      }, { needs: readyTab });
    }

    await test('no screen showed a French text of the dictionaries', async () => {
      assert(leftovers.length === 0, `French texts on screen:\n  ${leftovers.join('\n  ')}`);
      // Back to French for whatever runs next in this browser.
      await pickLanguage('fr');
    }, { needs: readyTab });
  } finally {
    await state.tab?.close().catch(() => undefined);
    await state.sftp?.stop().catch(() => undefined);
    await state.quake?.stop().catch(() => undefined);
    rmSync(scratch, { recursive: true, force: true });
  }
}
