// The game library tried as a new player would, on a client whose HOME is a
// scratch folder holding a Steam install (two libraries, one signed-in
// account) and a Minecraft folder. K detects his Steam account in Settings ›
// Jeux, pastes his profile address instead and saves (the vanity name is
// resolved to a SteamID64 by a loopback stand-in of Steam's community site),
// then "Scanner" fills his library from the three manifests. In the Mods
// section of his Minecraft party he saves a CurseForge key, installs a mod
// with its dependency from a loopback catalogue and file hosts (one HTTPS
// server whose certificate names the three hosts; jars built here), turns it
// off and on, opens its details and edits its config file. A program named
// like a known game (a copy of sleep) makes the page publish "in-game", and
// K joins the game's official group. Under a private X server a snap
// taken from "Dido Deru Razeze" reaches the gallery (skipped, with its
// reason, when no X server can be had).
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, openPartyByCode, openSettingsSection, openTabAt, registerByCommand, sqlRunner, startDesktopClient, startXvfb, testWithShots, waitUntil } from '../support.mjs';

const STEAM_ID = '76561197960287930';
const VANITY = 'p99i-kai';
const VANITY_ID = '76561198099990001';
const CF_KEY = 'p99i-cle-de-test';
const API_HOST = 'api.curseforge.com';
const MEDIA_HOST = 'mediafilez.forgecdn.net';
const EDGE_HOST = 'edge.forgecdn.net';

/** A Steam install as Steam leaves it on Linux: an account that signed in,
 *  a first library with two games and a second one listed in
 *  libraryfolders.vdf with a third. */
function steamFixture(home, work) {
  const root = join(home, '.steam/steam');
  const second = join(work, 'SteamLibrary');
  mkdirSync(join(root, 'config'), { recursive: true });
  mkdirSync(join(root, 'steamapps'), { recursive: true });
  mkdirSync(join(second, 'steamapps'), { recursive: true });
  writeFileSync(join(root, 'config/loginusers.vdf'), `"users"\n{\n\t"${STEAM_ID}"\n\t{\n\t\t"AccountName"\t\t"kai_p99i"\n\t\t"PersonaName"\t\t"Kai"\n\t\t"MostRecent"\t\t"1"\n\t}\n}\n`);
  writeFileSync(join(root, 'steamapps/libraryfolders.vdf'), `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${root}"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"${second}"\n\t}\n}\n`);
  const manifest = (dir, appid, name, installdir) =>
    writeFileSync(join(dir, `steamapps/appmanifest_${appid}.acf`), `"AppState"\n{\n\t"appid"\t\t"${appid}"\n\t"name"\t\t"${name}"\n\t"installdir"\t\t"${installdir}"\n}\n`);
  manifest(root, 730, 'Counter-Strike 2', 'Counter-Strike Global Offensive');
  manifest(root, 570, 'Dota 2', 'dota 2 beta');
  manifest(second, 1172470, 'Apex Legends', 'Apex Legends');
}

/** A Fabric mod's jar (a real zip with its descriptor), built with Python's zipfile. */
function fabricJar(path, id, name, version) {
  const descriptor = JSON.stringify({ schemaVersion: 1, id, name, version, authors: ['Kai'], description: `${name} pour les tests`, contact: { homepage: `https://example.org/${id}` }, depends: { fabricloader: '>=0.14' } });
  execFileSync('python3', ['-c', 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:\n    z.writestr("fabric.mod.json", sys.argv[2])\n    z.writestr("assets/readme.txt", "p99i")\n', path, descriptor]);
  return readFileSync(path);
}

/** A certificate naming the catalogue's host and its two file hosts; it is
 *  the client's only trusted authority for those requests. */
function hostsCertificate(dir) {
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', `/CN=${API_HOST}`, '-addext', `subjectAltName=DNS:${API_HOST},DNS:${MEDIA_HOST},DNS:${EDGE_HOST}`, '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
  return { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')), caFile: join(dir, 'cert.pem') };
}

const listen = (server) => new Promise((r) => server.listen(0, '127.0.0.1', () => r(server.address().port)));

export default async function gamesLibrary(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const k = newAccount('p99ik');
  const s = newAccount('p99is');
  const stamp = Date.now().toString(36);
  const work = mkdtempSync(join(tmpdir(), 'qzn-e2e-99i-'));
  const home = join(work, 'home');
  const minecraft = join(home, '.minecraft');
  steamFixture(home, work);
  mkdirSync(join(minecraft, 'mods'), { recursive: true });
  // The mod's config, as the game wrote it on its first start.
  mkdirSync(join(minecraft, 'config/p99ilanterns'), { recursive: true });
  writeFileSync(join(minecraft, 'config/p99ilanterns/lanterns.toml'), 'brightness = 12\n');

  // Steam's community site: the profile of the vanity name, as XML.
  const steamHits = [];
  const steam = createServer((req, res) => {
    steamHits.push(req.url);
    if (req.url.startsWith(`/id/${VANITY}/`)) {
      res.writeHead(200, { 'Content-Type': 'text/xml' });
      res.end(`<?xml version="1.0" encoding="UTF-8"?>\n<profile>\n<steamID64>${VANITY_ID}</steamID64>\n<steamID><![CDATA[Kai]]></steamID>\n</profile>`);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  const steamPort = await listen(steam);

  // The catalogue and its file hosts on one loopback HTTPS server: the host
  // a request names picks the answer.
  const tls = hostsCertificate(work);
  const jars = {
    lanterns: fabricJar(join(work, 'lanterns.jar'), 'p99ilanterns', 'P99i Lanterns', '1.4.0'),
    core: fabricJar(join(work, 'core.jar'), 'p99icore', 'P99i Core', '2.1.0'),
  };
  const catalogue = { keys: [], paths: [], downloads: [] };
  let cfPort = 0;
  const files = () => ({
    9901: [{ id: 990101, fileName: 'p99i-lanterns-1.4.0.jar', displayName: 'P99i Lanterns 1.4.0', downloadUrl: `https://${MEDIA_HOST}:${cfPort}/files/990101/p99i-lanterns-1.4.0.jar`, gameVersions: ['1.20.1', 'Fabric'], fileLength: jars.lanterns.length, releaseType: 1, dependencies: [{ modId: 9902, relationType: 3 }] }],
    9902: [{ id: 990201, fileName: 'p99i-core-2.1.0.jar', displayName: 'P99i Core 2.1.0', downloadUrl: `https://${EDGE_HOST}:${cfPort}/files/990201/p99i-core-2.1.0.jar`, gameVersions: ['1.20.1', 'Fabric'], fileLength: jars.core.length, releaseType: 1, dependencies: [] }],
  });
  const cf = createHttpsServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    const host = String(req.headers.host ?? '').split(':')[0];
    const u = new URL(req.url, `https://${host}`);
    const json = (body) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (host === API_HOST) {
      catalogue.keys.push(req.headers['x-api-key']);
      catalogue.paths.push(u.pathname + u.search);
      if (u.pathname === '/v1/mods/search') {
        return json({ data: [{ id: 9901, name: 'P99i Lanterns', slug: 'p99i-lanterns', summary: 'Des lanternes qui suivent le joueur', downloadCount: 4200, categories: [{ name: 'Décoration' }] }] });
      }
      const m = /^\/v1\/mods\/(\d+)(\/files)?$/.exec(u.pathname);
      if (m && m[2]) return json({ data: files()[m[1]] ?? [] });
      if (m) return json({ data: { id: Number(m[1]), name: m[1] === '9901' ? 'P99i Lanterns' : 'P99i Core', slug: m[1] === '9901' ? 'p99i-lanterns' : 'p99i-core' } });
    }
    const file = /^\/files\/\d+\/(p99i-(lanterns|core)-[\d.]+\.jar)$/.exec(u.pathname);
    if ((host === MEDIA_HOST || host === EDGE_HOST) && file) {
      catalogue.downloads.push(`${host}/${file[1]}`);
      const body = file[2] === 'lanterns' ? jars.lanterns : jars.core;
      res.writeHead(200, { 'Content-Type': 'application/java-archive', 'Content-Length': body.length });
      return res.end(body);
    }
    res.writeHead(404);
    res.end();
  });
  cfPort = await listen(cf);

  // A private X server for the snap, when one can be had.
  let xvfb = null;
  let noDisplay = '';
  try {
    xvfb = await startXvfb('1280x720x24');
  } catch (e) {
    noDisplay = `no X server: ${e.message}`;
  }

  const env = {
    HOME: home,
    QZN_STEAM_COMMUNITY_URL: `http://127.0.0.1:${steamPort}`,
    QZN_CURSEFORGE_API_BASE: `https://${API_HOST}:${cfPort}/v1`,
    QZN_MOD_CA_FILE: tls.caFile,
    QZN_PREVIEW_HOST_MAP: `${API_HOST}=127.0.0.1 ${MEDIA_HOST}=127.0.0.1 ${EDGE_HOST}=127.0.0.1`,
  };
  let tab = null;
  let kId = '';
  let kToken = '';
  let game = null;
  let desk = null;
  // Every call of ws_send the page made (what it hands to the real-time link).
  const frames = [];
  // The presence frames among them, wherever the call carries its payload.
  const presences = () =>
    frames.flatMap((call) => {
      const found = [];
      const walk = (v) => {
        if (typeof v === 'string' && v.includes('presence.update')) {
          try {
            const frame = JSON.parse(v);
            if (frame?.type === 'presence.update') found.push(frame);
          } catch {
            // Not the frame itself.
          }
        } else if (v && typeof v === 'object') Object.values(v).forEach(walk);
      };
      try {
        walk(JSON.parse(call));
      } catch {
        // Not JSON.
      }
      return found;
    });
  const test = testWithShots(h, '99i-games-library', () => ({ k: tab }));
  const shot = (name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const modsDir = join(minecraft, 'mods');
  const ready = async () => !!tab;

  try {
    await test('K, a new player, opens the client on his PC', async () => {
      ({ token: kToken, id: kId } = await registerByCommand(h, sql, k));
      // The page reaches its client over a WebSocket: what it sends there is watched from the first load.
      const watch = async (on) => on.on('websocket', (ws) => ws.on('framesent', (f) => typeof f.payload === 'string' && f.payload.includes('ws_send') && frames.push(f.payload)));
      tab = await openClientAs(h, k, 'client-99i', env, { prepare: watch });
    });

    await test('Settings › Jeux detects his Steam account; his pasted profile address is saved as its SteamID64', async () => {
      const games = await openSettingsSection(h, tab, 'games', 'settings-games');
      const field = games.locator('[data-testid="handle-steam"]');
      await field.waitFor({ timeout: T });
      await games.locator('[data-testid="handle-detect"]').click();
      await toast('Compte Steam détecté').waitFor({ timeout: T });
      assert((await toast('Compte Steam détecté').innerText()).includes(`Steam : Kai (ID ${STEAM_ID})`), 'the detection toast names another account');
      assert((await field.inputValue()) === STEAM_ID, `the Steam field reads ${await field.inputValue()}`);
      assert(steamHits.length === 0, 'the detection asked Steam');
      await closeToasts(tab);
      // He prefers the address of his public profile, as shown in his browser.
      await field.fill(`https://steamcommunity.com/id/${VANITY}/`);
      await games.locator('[data-testid="handles-save"]').click();
      await toast('Jeux sauvegardés').waitFor({ timeout: T });
      assert((await toast('Jeux sauvegardés').innerText()).includes(`Steam converti en SteamID64 (${VANITY_ID})`), 'no conversion said');
      assert(steamHits.some((u) => u.startsWith(`/id/${VANITY}/?xml=1`)), `Steam was asked ${JSON.stringify(steamHits)}`);
      assert((await field.inputValue()) === VANITY_ID, 'the field kept the address');
      await until('the SteamID64 stored', () => sql(`SELECT steam_username FROM user_profiles WHERE user_id = ${kId}`) === VANITY_ID);
      await shot('99i-steam-saved');
      // A reload shows what was saved.
      await closeToasts(tab);
      await tab.reload();
      await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      const again = await openSettingsSection(h, tab, 'games', 'settings-games');
      await until('the saved id shown after a reload', async () => (await again.locator('[data-testid="handle-steam"]').inputValue()) === VANITY_ID);
    }, { needs: ready });

    await test('"Scanner" fills his library from both Steam libraries, and a second scan adds nothing', async () => {
      const games = await openSettingsSection(h, tab, 'games', 'settings-games');
      await games.locator('[data-testid="installed-scan"]').click();
      await toast('3 jeu(x) détecté(s)').waitFor({ timeout: T });
      assert((await toast('3 jeu(x) détecté(s)').innerText()).includes('Steam'), 'the toast names no launcher');
      const rows = () => sql(`SELECT game_id, source FROM user_games WHERE user_id = ${kId} ORDER BY game_id`);
      await until('the three games stored', () => rows().split('\n').filter(Boolean).length === 3);
      assert(rows().split('\n').every((l) => l.endsWith('\tsteam')), `rows: ${rows()}`);
      await shot('99i-scanned');
      await closeToasts(tab);
      await games.locator('[data-testid="installed-scan"]').click();
      await toast('3 jeu(x) détecté(s)').waitFor({ timeout: T });
      assert(sql(`SELECT COUNT(*) FROM user_games WHERE user_id = ${kId}`) === '3', 'the second scan wrote rows');
    }, { needs: ready });

    await test('"À propos" shows the version, checks for updates and lists the credits of both sides; no Dev Tools in production', async () => {
      const about = await openSettingsSection(h, tab, 'about', 'about-section');
      assert((await about.locator('[data-testid="about-version"]').innerText()) === 'Qu3nzo v1.0.33', 'another version shown');
      assert((await tab.locator('[data-section="devtools"]').count()) === 0, 'Dev Tools reachable in production');
      const update = about.locator('[data-testid="about-update"]');
      // The shell's own check, 5 s after it starts, may still be running.
      await until('no update check running', async () => (await update.getAttribute('data-status')) !== 'checking');
      assert((await update.innerText()) === 'Vérifier les mises à jour', `the update button reads ${await update.innerText()}`);
      await update.click();
      await tab.locator('.qzn-toast').filter({ hasText: /Vous utilisez la dernière version de Qu3nzo\.|Impossible de contacter le serveur de mises à jour\./ }).first().waitFor({ timeout: T });
      assert(/À jour ✓|Vérifier les mises à jour/.test(await update.innerText()), `after the check: ${await update.innerText()}`);
      await about.locator('[data-testid="about-licences"] summary').click();
      const front = about.locator('[data-testid="licences-front"] tr[data-name="react"]');
      assert((await front.innerText()).includes('MIT'), 'react is not credited');
      assert((await about.locator('[data-testid="licences-front"] tr[data-name="vitest"]').count()) === 0, 'a test tool is credited as shipped');
      assert((await about.locator('[data-testid="licences-back"] tr[data-name="libssl3"]').innerText()).includes('Apache-2.0'), 'libssl3 is not credited');
      await shot('99i-about');
    }, { needs: ready });

    await test('In his Minecraft party\'s "Mods", a CurseForge key is saved and a mod installs with its dependency', async () => {
      const groupName = `Minecraft ${stamp} 99i`;
      const group = await h.backend('group_create', { token: kToken, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(group.ok, `group_create: ${group.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      const title = `Survie ${stamp.slice(-5)}`;
      const made = await h.backend('group_party_create', { token: kToken, groupId, partyType: 'dedicated_local', title, gameSlug: 'minecraft', capacity: null, connectionInfo: '127.0.0.1:25565', description: null, visibility: 'group' });
      assert(made.ok, `group_party_create: ${made.error}`);
      const [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      // Out of the settings, by the bar's own way back.
      await closeToasts(tab);
      if ((await tab.locator('[data-testid="settings"]').count()) > 0) await tab.locator('.qzn-backbar button').click();
      await openPartyByCode(tab, T, partyId, code);
      await tab.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: T });
      await tab.locator('[data-testid="server-sections"] [role="tab"][data-section="mods"]').click({ timeout: T });
      await tab.locator('[data-mods-tab="curseforge"]').click();
      const keyForm = tab.locator('[data-testid="curseforge-key"]');
      await keyForm.getByText('Clé API CurseForge requise').waitFor({ timeout: T });
      await keyForm.locator('input[type="password"]').fill(CF_KEY);
      await keyForm.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      const search = tab.locator('[data-testid="curseforge-search"]');
      await search.getByText('P99i Lanterns').waitFor({ timeout: T });
      assert(catalogue.keys.length > 0 && catalogue.keys.every((key) => key === CF_KEY), `the catalogue got the keys ${JSON.stringify(catalogue.keys)}`);
      await search.locator('input[type="search"]').fill('lanternes');
      await search.getByLabel('Version Minecraft').fill('1.20.1');
      await search.locator('li').filter({ hasText: 'P99i Lanterns' }).locator('input[type="checkbox"]').check();
      await search.getByRole('button', { name: 'Résoudre les dépendances (1)' }).click();
      const plan = tab.locator('[data-testid="curseforge-plan"]');
      await plan.getByText('1 mod(s) choisi(s), 1 dépendance(s) · cible mods/').waitFor({ timeout: T });
      assert(catalogue.paths.some((p) => p.startsWith('/v1/mods/9901/files?gameVersion=1.20.1')), `paths: ${catalogue.paths.join(' ')}`);
      await plan.getByRole('button', { name: 'Installer sur ce PC' }).click();
      await toast('2 mod(s) installé(s), 0 ignoré(s)').waitFor({ timeout: T });
      assert(catalogue.downloads.includes(`${MEDIA_HOST}/p99i-lanterns-1.4.0.jar`) && catalogue.downloads.includes(`${EDGE_HOST}/p99i-core-2.1.0.jar`), `downloads: ${catalogue.downloads}`);
      const installed = readdirSync(modsDir).sort();
      assert(JSON.stringify(installed) === JSON.stringify(['p99i-core-2.1.0.jar', 'p99i-lanterns-1.4.0.jar']), `mods folder: ${installed}`);
      assert(readFileSync(join(modsDir, 'p99i-lanterns-1.4.0.jar')).equals(jars.lanterns), 'the jar on disk differs from the one served');
      await shot('99i-mods-installed');
    }, { needs: ready });

    await test('The local mod turns off and on, shows its details and its config is edited with a backup', async () => {
      await closeToasts(tab);
      await tab.locator('[data-mods-tab="local"]').click();
      const panel = tab.locator('[data-testid="local-mods-panel"]');
      const row = (name) => panel.locator('li').filter({ hasText: name });
      await row('p99i-lanterns-1.4.0.jar').waitFor({ timeout: T });
      await row('p99i-lanterns-1.4.0.jar').getByRole('button', { name: 'Désactiver' }).click();
      await row('p99i-lanterns-1.4.0.jar.disabled').getByRole('button', { name: 'Activer' }).waitFor({ timeout: T });
      assert(existsSync(join(modsDir, 'p99i-lanterns-1.4.0.jar.disabled')) && !existsSync(join(modsDir, 'p99i-lanterns-1.4.0.jar')), 'the jar was not renamed');
      await shot('99i-mod-disabled');
      await row('p99i-lanterns-1.4.0.jar.disabled').getByRole('button', { name: 'Activer' }).click();
      await row('p99i-lanterns-1.4.0.jar').getByRole('button', { name: 'Désactiver' }).waitFor({ timeout: T });
      assert(existsSync(join(modsDir, 'p99i-lanterns-1.4.0.jar')), 'the jar was not turned back on');
      await row('p99i-lanterns-1.4.0.jar').getByRole('button', { name: 'Détails' }).click();
      const details = tab.locator('[data-testid="jar-details"]');
      await details.getByText('P99i Lanterns', { exact: true }).waitFor({ timeout: T });
      const text = await details.innerText();
      assert(text.includes('fabric') && text.includes('p99ilanterns') && text.includes('1.4.0') && text.includes('Kai'), `details: ${text}`);
      await details.getByRole('button', { name: 'Config du mod' }).click();
      const editor = tab.locator('[data-testid="mods-config-editor"]');
      await editor.getByText('config/p99ilanterns').waitFor({ timeout: T });
      await editor.getByRole('button', { name: 'p99ilanterns/lanterns.toml' }).click();
      const area = editor.locator('textarea');
      await until('the config file read', async () => (await area.inputValue()) === 'brightness = 12\n');
      await area.fill('brightness = 15\n');
      await editor.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await toast('Config enregistrée').waitFor({ timeout: T });
      const folder = join(minecraft, 'config/p99ilanterns');
      assert(readFileSync(join(folder, 'lanterns.toml'), 'utf8') === 'brightness = 15\n', 'the new content is not on disk');
      const backups = readdirSync(folder).filter((n) => n.startsWith('lanterns.toml.bak.'));
      assert(backups.length === 1 && readFileSync(join(folder, backups[0]), 'utf8') === 'brightness = 12\n', `backups: ${backups}`);
      await shot('99i-mod-config');
    }, { needs: ready });

    await test('A game started on the PC is published as "in-game" and joins him to the game\'s official group', async () => {
      await closeToasts(tab);
      // Staff made the game's official group beforehand.
      const staff = await registerByCommand(h, sql, s);
      sql(`UPDATE users SET staff_role = 'admin' WHERE id = ${staff.id}`);
      const made = await h.backend('admin_create_official_game_group', { token: staff.token, gameSlug: 'dota2', gameDisplayName: 'Dota 2' });
      assert(made.ok, `admin_create_official_game_group: ${made.error}`);
      const groupId = sql("SELECT id FROM `groups` WHERE name = 'Dota 2' AND kind = 'game' AND is_official = 1 ORDER BY id LIMIT 1");
      assert(groupId, 'no official group of the game');
      // A program named like the game's Linux executable.
      const bin = join(work, 'bin');
      mkdirSync(bin, { recursive: true });
      copyFileSync('/bin/sleep', join(bin, 'dota2'));
      execFileSync('chmod', ['+x', join(bin, 'dota2')]);
      frames.length = 0;
      game = spawn(join(bin, 'dota2'), ['300'], { stdio: 'ignore' });
      await until('an in-game presence sent', () => presences().some((f) => f.presence === 'in-game' && f.game === 'dota2'), budget(15000));
      // The finder makes the player a member of the game's group at once
      // (the page's offer is kept for a player it could not admit).
      await until("K a member of the game's group", () => sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${kId}`) === '1', budget(15000));
      await shot('99i-in-game');
      // The game ends: the presence goes back to his own status, without a game.
      frames.length = 0;
      game.kill('SIGKILL');
      game = null;
      await until('the presence after the game', () => presences().some((f) => f.game === null && f.presence !== 'in-game'), budget(15000));
    }, { needs: ready });

    await test('A snap taken from "Dido Deru Razeze" reaches the gallery', async () => {
      if (!xvfb) {
        console.log(`[e2e] 99i-games-library: the snap step is skipped (${noDisplay})`);
        return;
      }
      // The client as started on a desktop, on the private X server; K signs in there.
      desk = await startDesktopClient(h, xvfb.display, 'client-99i-desk');
      const on = await openTabAt(h, desk.url, k, 'client-99i-desk');
      const openSnaps = async () => {
        await on.click('[data-testid="scope-trigger"]');
        await on.click('[role="option"][data-scope="apps"]');
        await on.click('[data-testid="apps-scope"] [data-app="gamesnap"]');
        return on.locator('[data-testid="game-snap"]');
      };
      try {
        const snap = await openSnaps();
        await snap.locator('[data-testid="snap-empty"]').waitFor({ timeout: T });
        await snap.locator('[data-testid="snap-capture"]').click();
        const done = on.locator('.qzn-toast').filter({ hasText: 'Capture réussie' }).first();
        await done.waitFor({ timeout: budget(20000) });
        // The toast names the detected game when one runs, else the picture's size.
        assert(/1280×720px sauvegardé|Jeu détecté : /.test(await done.innerText()), `the toast reads ${await done.innerText()}`);
        await snap.locator('[data-testid="snap-grid"] li').first().waitFor({ timeout: T });
        const drawer = on.locator('[data-testid="snap-drawer"]');
        await drawer.waitFor({ timeout: T });
        const heading = await drawer.locator('h3').innerText();
        assert(/\d{2}:\d{2}/.test(heading) && !/\d{6,}/.test(heading), `the drawer is headed ${heading}`);
        await drawer.locator('[data-testid="snap-caption"]').fill('Première capture');
        await on.screenshot({ path: join(artifacts, '99i-snap.png') });
        const saved = await on.evaluate(() => JSON.parse(localStorage.getItem('qu3nzo:game-snap:v1') ?? '{}'));
        const first = saved?.state?.snaps?.[0];
        assert(first && existsSync(first.path), `the snap file is missing: ${JSON.stringify(first)?.slice(0, 200)}`);
        // A reload keeps the gallery.
        await closeToasts(on);
        await on.reload();
        await on.waitForSelector('[data-testid="main-layout"]', { timeout: T });
        await (await openSnaps()).locator('[data-testid="snap-grid"] li').filter({ hasText: 'Première capture' }).waitFor({ timeout: T });
      } finally {
        await on.close().catch(() => undefined);
      }
    }, { needs: ready });
  } finally {
    if (game) game.kill('SIGKILL');
    if (desk) await desk.stop().catch(() => undefined);
    // The catalogue key lives in the credential store every client shares.
    await h.backend('cf_api_key_delete', {}).catch(() => undefined);
    if (tab) await tab.close().catch(() => undefined);
    steam.close();
    cf.close();
    if (xvfb) xvfb.server.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
}
