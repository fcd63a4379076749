// The Rust+ companion tried as a new player would, against the stand-in
// Rust+ server (build/tests/qzn-rustplus-standin, a squad of two and cameras
// of 160×90 streaming at 30 frames a second): A adds a server, "Tester"
// shows "Connecté · …ms", the token lands in the keyring and never in local
// storage; the team tab lists the members with the leader mark, their
// positions and every digit of their Steam IDs; the server lists no
// cameras, and a monument camera opens and draws frames (its canvas pixels
// checked); closing it stops the relay (the stand-in sees the socket close).
// A reload keeps the server; removing it drops its token.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { budget, closeToasts, openClientAs, registerByCommand, reloadAs, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const TOKEN = '-1234567';
const STEAM = '76561198000000001';

/** Starts the stand-in; answers its port, the lines it printed and a stop. */
function startStandin() {
  return new Promise((resolve, reject) => {
    const child = spawn(join(root, 'build/tests/qzn-rustplus-standin'), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = [];
    let pending = '';
    let port = null;
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      pending += chunk.toString();
      const parts = pending.split('\n');
      pending = parts.pop();
      for (const line of parts) {
        lines.push(line);
        const m = /^port (\d+)$/.exec(line);
        if (m && port === null) {
          port = Number(m[1]);
          resolve({ port, lines, stop: () => child.kill('SIGTERM') });
        }
      }
    });
    setTimeout(() => port === null && reject(new Error('the Rust+ stand-in did not start')), 10000);
  });
}

export default async function rustPlus(h) {
  const { assert, T, newAccount, artifacts } = h;
  const sql = sqlRunner(h.dbUrl);
  const tabs = {};
  const test = testWithShots(h, '99k-rustplus', () => tabs);
  const shot = (tab, name) => tab.screenshot({ path: `${artifacts}/99k-${name}.png` });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const A = newAccount('p99ka');
  let standin = null;
  let serverId = null;
  const closedRelays = () => standin.lines.filter((l) => l === 'client-closed camera_subscribe').length;

  async function openRustPlus(on) {
    for (let i = 0; i < 3 && (await on.locator('[role="dialog"]').count()) > 0; i++) await on.keyboard.press('Escape');
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="apps"]');
    await on.click('[data-testid="apps-scope"] [data-app="rustplus"]');
    const view = on.locator('[data-testid="rustplus-view"]');
    await view.waitFor({ timeout: T });
    return view;
  }

  try {
    standin = await startStandin();
    await registerByCommand(h, sql, A);
    tabs.A = await openClientAs(h, A, 'p99k');

    await test('A adds a Rust+ server: "Tester" shows "Connecté · …ms", the token goes to the keyring only', async () => {
      const a = tabs.A;
      const view = await openRustPlus(a);
      await view.getByText('Aucun serveur Rust+ pour le moment.').waitFor({ timeout: T });
      await view.locator('[data-testid="rustplus-add"]').click();
      const form = a.locator('[data-testid="rustplus-form"]');
      await form.waitFor({ timeout: T });
      await form.locator('[data-testid="rustplus-name"]').fill('Serveur du clan');
      await form.locator('[data-testid="rustplus-host"]').fill('127.0.0.1');
      await form.locator('[data-testid="rustplus-port"]').fill(String(standin.port));
      await form.locator('[data-testid="rustplus-steam"]').fill(STEAM);
      await form.locator('[data-testid="rustplus-token"]').fill(TOKEN);
      assert((await form.locator('[data-testid="rustplus-token"]').getAttribute('type')) === 'password', 'the token is shown by default');
      await a.locator('[data-testid="rustplus-test"]').click();
      const result = form.locator('[data-testid="rustplus-test-result"]');
      await result.waitFor({ timeout: T });
      const text = (await result.innerText()).trim();
      assert(/^Connecté · \d+ms$/.test(text), `"Tester" shows "${text}"`);
      await shot(a, 'add-server-tested');
      await a.locator('[data-testid="rustplus-submit"]').click();
      await a.locator('.qzn-toasts').getByText('Serveur Rust+ ajouté').waitFor({ timeout: T });
      const card = view.locator('[data-testid="rustplus-server"]');
      await card.waitFor({ timeout: T });
      serverId = await card.getAttribute('data-server-id');
      assert(serverId, 'the server card carries no id');
      const stored = await a.evaluate(() => localStorage.getItem('quenzo-rustplus-servers') ?? '');
      assert(stored.includes(serverId) && stored.includes(STEAM), 'the server is not kept on this device');
      assert(!stored.includes(TOKEN.slice(1)), 'the player token reached local storage');
      const everything = await a.evaluate(() => JSON.stringify({ ...localStorage }));
      assert(!everything.includes(TOKEN.slice(1)), 'the player token is somewhere in local storage');
      const has = await h.backend('rust_plus_has_token', { serverId });
      assert(has.ok && has.value === true, `the keyring holds no token for the server: ${JSON.stringify(has)}`);
      await card.locator('[data-testid="rustplus-check"]').click();
      await card.locator('[data-testid="rustplus-token-state"]').getByText('Token présent').waitFor({ timeout: T });
      const requests = standin.lines.filter((l) => l === 'request connection_test').length;
      assert(requests === 1, `the stand-in saw ${requests} connection tests`);
      await shot(a, 'server-added');
    });

    await test('the team tab lists the squad with the leader mark and positions', async () => {
      const a = tabs.A;
      const view = a.locator('[data-testid="rustplus-view"]');
      await view.getByRole('tab', { name: 'Équipe' }).click();
      await view.locator('[data-testid="rustplus-team-refresh"]').click();
      const members = view.locator('[data-testid="rustplus-member"]');
      await until('the two members are listed', async () => (await members.count()) === 2);
      const alice = members.filter({ hasText: 'Alice' });
      const bob = members.filter({ hasText: 'Bob' });
      // Steam IDs pass 2^53: every digit reaches the page.
      assert((await alice.getAttribute('data-steam-id')) === '76561198000000001', `Alice's Steam ID reads ${await alice.getAttribute('data-steam-id')}`);
      assert((await bob.getAttribute('data-steam-id')) === '76561198000000002', `Bob's Steam ID reads ${await bob.getAttribute('data-steam-id')}`);
      assert((await alice.locator('[data-testid="rustplus-leader"]').count()) === 1, 'Alice carries no leader mark');
      assert((await bob.locator('[data-testid="rustplus-leader"]').count()) === 0, 'Bob carries a leader mark');
      assert((await alice.locator('[data-testid="rustplus-position"]').innerText()).trim() === 'x 1235 · y 567', 'Alice stands elsewhere');
      assert((await bob.locator('[data-testid="rustplus-position"]').innerText()).trim() === 'x -10 · y 21', 'Bob stands elsewhere');
      assert((await alice.innerText()).includes('Vivant'), 'Alice is not alive');
      const bobText = await bob.innerText();
      assert(bobText.includes('Mort') && bobText.includes('Hors ligne'), `Bob reads "${bobText}"`);
      await shot(a, 'team');
    });

    await test('a camera opens and draws the frames; closing it stops the relay', async () => {
      const a = tabs.A;
      const view = a.locator('[data-testid="rustplus-view"]');
      await view.getByRole('tab', { name: 'Serveurs' }).click();
      const card = view.locator('[data-testid="rustplus-server"]');
      await card.locator('[data-testid="rustplus-cameras-toggle"]').click();
      // The companion lists no cameras: asking says so and leaves the
      // monument cameras, watched by their identifiers.
      const infos = standin.lines.filter((l) => l === 'request connection_test').length;
      await card.locator('[data-testid="rustplus-cameras-refresh"]').click();
      await a.locator('.qzn-toasts').getByText('Serveur ne retourne pas de liste — utilisez les caméras monument.').waitFor({ timeout: T });
      await until('the camera list asked for the server info', async () => standin.lines.filter((l) => l === 'request connection_test').length === infos + 1);
      assert((await card.locator('[data-testid="rustplus-server-cameras"] [data-testid="rustplus-camera"]').count()) === 0, 'cameras are listed');
      await closeToasts(a);
      const before = closedRelays();
      await card.locator('[data-camera="DOME1"]').click();
      const viewer = a.locator('[data-testid="rustplus-viewer"]');
      await viewer.waitFor({ timeout: T });
      await a.getByText('Fermer cette fenêtre arrête automatiquement le stream.').waitFor({ timeout: T });
      const frames = viewer.locator('[data-testid="rustplus-frames"]');
      await until('frames are drawn', async () => {
        const m = /^Live · (\d+) frames$/.exec((await frames.innerText()).trim());
        return !!m && Number(m[1]) >= 10;
      });
      const pixels = await viewer.locator('[data-testid="rustplus-canvas"]').evaluate((c) => {
        const g = c.getContext('2d');
        const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
        return { width: c.width, height: c.height, band: at(80, 45), ground: at(80, 10) };
      });
      assert(pixels.width === 160 && pixels.height === 90, `the canvas is ${pixels.width}×${pixels.height}`);
      assert(pixels.band.join() === '255,0,0,255', `the band reads ${pixels.band}`);
      assert(pixels.ground.join() === '0,0,255,255', `the ground reads ${pixels.ground}`);
      await shot(a, 'camera-live');
      // The probe closed its own link; the relay is still open.
      assert(closedRelays() === before + 1, `the stand-in saw ${closedRelays() - before} camera links close while streaming`);
      await a.keyboard.press('Escape');
      await viewer.waitFor({ state: 'detached', timeout: T });
      await until('the stand-in sees the relay socket close', async () => closedRelays() === before + 2, budget(5000));
      await shot(a, 'camera-closed');
    });

    await test('a reload keeps the server; removing it drops its token', async () => {
      const a = tabs.A;
      await reloadAs(h, a, A);
      const view = await openRustPlus(a);
      const card = view.locator(`[data-testid="rustplus-server"][data-server-id="${serverId}"]`);
      await card.waitFor({ timeout: T });
      await card.locator('[data-testid="rustplus-remove"]').click();
      await view.getByText('Aucun serveur Rust+ pour le moment.').waitFor({ timeout: T });
      const has = await h.backend('rust_plus_has_token', { serverId });
      assert(has.ok && has.value === false, `the token stayed in the keyring: ${JSON.stringify(has)}`);
      await shot(a, 'server-removed');
    });
  } finally {
    standin?.stop();
    await tabs.A?.close().catch(() => undefined);
  }
}
