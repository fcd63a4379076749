// Remote play in a screen-share party, with two new accounts on one
// database. A's client runs on a private X server (Xvfb) with a test window
// (xev) that has the keyboard focus: what B sends is injected there by A's
// client, and the suite reads the window's key events and the server's
// pointer. A's client shows its window off screen; A's screen is the same
// page in a tab of the test browser, so it is driven like the other suites.
// A hosts a "Partage écran" party, B joins it and its voice; B's keyboard and
// mouse wait in A's "Contrôles"; A allows them on P1; B captures over A's
// tile, types and moves; A cuts the input; the audit lists the actions; B's
// stubbed gamepad shows in the live events and the injection's health
// reports the missing gamepad driver; the kill switch's shortcut pressed on
// A's display flips it; leaving the party lets go of the injection.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { budget, closeToasts, openClientAs, openPartyByCode, openTabAt, registerByCommand, sqlRunner, startDesktopClient, startXvfb, testWithShots } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A private X server with a focused test window; reads back its key events and the pointer.
 *  The server's auto-repeat is off: on a loaded machine a release injected
 *  more than the repeat delay after its press would otherwise read as a held key. */
async function startTestDisplay() {
  const { server, display } = await startXvfb('1280x800x24', ['-r']);
  const env = { ...process.env, DISPLAY: display };
  const xdo = (...args) => execFileSync('xdotool', args, { env, encoding: 'utf8' }).trim();
  const target = spawn('stdbuf', ['-oL', 'xev', '-event', 'keyboard', '-geometry', '640x400+0+0', '-name', 'qzn-e2e-target'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  target.stdout.on('data', (d) => (out += d));
  let id = null;
  for (let i = 0; i < 50 && !id; i++) {
    id = /Outer window is (0x[0-9a-f]+)/.exec(out)?.[1] ?? null;
    if (!id) await sleep(100);
  }
  if (!id) throw new Error('the test window did not open');
  const focus = () => xdo('windowfocus', '--sync', id);
  focus();
  return {
    display,
    xdo,
    focus,
    /** The window's key events so far: "press q", "release q"... */
    keys: () => out.split(/\n\s*\n/).flatMap((block) => {
      const kind = /^\s*(KeyPress|KeyRelease) event/.exec(block)?.[1];
      const sym = /keysym 0x[0-9a-f]+, ([^)]+)\)/.exec(block)?.[1];
      return kind && sym ? [`${kind === 'KeyPress' ? 'press' : 'release'} ${sym}`] : [];
    }),
    pointer: () => {
      const m = /X=(\d+)\s+Y=(\d+)/.exec(xdo('getmouselocation', '--shell'));
      return { x: Number(m?.[1]), y: Number(m?.[2]) };
    },
    stop: () => {
      target.kill('SIGTERM');
      server.kill('SIGTERM');
    },
  };
}

/** B's browser gamepad, stubbed: a standard pad the test presses through `window.__pad`. */
function gamepadStub() {
  const pad = {
    id: 'Manette e2e (STANDARD GAMEPAD Vendor: 045e Product: 028e)', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  window.__pad = pad;
  Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: () => [pad, null, null, null] });
}

export default async function remotePlay(h) {
  const { page, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Remote play ${stamp}`;
  const title = `Partage ${stamp.slice(-5)}`;
  const a = newAccount('rpa');
  const b = newAccount('rpb');
  // The devices and their audit live in the shared database; the injection,
  // kill switch and driver on the host's machine.
  const DEVICES = ['group_create', 'group_party_create', 'group_party_join', 'party_voice_join', 'party_voice_send_signal', 'party_share_device_announce', 'party_share_devices_list',
    'party_share_my_devices', 'party_share_device_set_status', 'party_share_device_set_slot', 'party_share_audit_list'];
  const INJECTION = ['party_share_inject', 'party_share_inject_clear_cache', 'party_share_kill_switch_status', 'party_share_kill_switch_set_active',
    'party_share_kill_switch_set_shortcut', 'party_share_vigem_probe', 'party_share_vigem_install_auto'];
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const tools = ['Xvfb', 'xev', 'xdotool', 'stdbuf'].every((t) => spawnSync('sh', ['-c', `command -v ${t}`]).status === 0);
  const all = async (names) => (await Promise.all(names.map(has))).every(Boolean);
  const needs = () => async () => tools && (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await all(DEVICES));
  const ids = {};
  let partyId = '';
  let code = '';
  let generalId = '';
  let x = null;
  let hostClient = null;
  let tabA = null;
  let tabB = null;
  const ready = () => async () => !!(tabA && tabB && partyId && generalId && x) && (await needs()());
  const injecting = () => async () => (await ready()()) && (await all(INJECTION));
  const test = testWithShots(h, 'remote-play', () => ({ a: tabA, b: tabB }));
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const screenOf = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${partyId}"]`);
  const viewOf = (p) => screenOf(p).locator(`[data-testid="party-channel-view"][data-channel-id="${generalId}"]`);
  const controls = () => tabA.locator('[data-testid="party-admin-controls"]');
  const deviceOf = (kind) => controls().locator(`[data-testid="remote-device-owner"][data-user-id="${ids.b}"] [data-testid="remote-device"][data-kind="${kind}"]`);
  const hostTile = () => viewOf(tabB).locator(`[data-testid="party-stream-remote"][data-user-id="${ids.a}"]`);
  const capture = () => hostTile().locator('[data-testid="remote-capture"]');
  const pressed = (key) => x.keys().filter((k) => k === `press ${key}`).length;
  const released = (key) => x.keys().filter((k) => k === `release ${key}`).length;
  const until = async (what, cond, ms = T) => {
    const end = Date.now() + ms;
    while (!cond()) {
      if (Date.now() > end) throw new Error(`timed out: ${what} (the test window read: ${x.keys().join(', ') || 'no key'}; focus ${x.xdo('getwindowfocus')})`);
      await sleep(100);
    }
  };
  const openTab = async (p, tab) => {
    await viewOf(p).locator(`[role="tab"][data-tab="${tab}"]`).click();
    await viewOf(p).locator(`[role="tab"][data-tab="${tab}"][aria-selected="true"]`).waitFor({ timeout: T });
  };
  const joinVoice = async (p) => {
    await screenOf(p).locator(`[data-testid="party-channel"][data-channel-id="${generalId}"] .qzn-pch-open`).click();
    await viewOf(p).waitFor({ timeout: T });
    await openTab(p, 'voice');
    await viewOf(p).locator('[data-testid="party-voice-join"]').click();
    await viewOf(p).locator('[data-testid="party-voice-tab"][data-in="true"]').waitFor({ timeout: T });
  };
  const openControls = async () => {
    await tabA.bringToFront();
    await closeToasts(tabA);
    if ((await controls().count()) > 0) return;
    await screenOf(tabA).getByRole('button', { name: 'Administration' }).click();
    await tabA.locator('[data-testid="party-admin"]').getByRole('tab', { name: 'Contrôles', exact: true }).click();
    await controls().waitFor({ timeout: T });
  };
  // B's capture over A's tile, (re)started when it is not running; where
  // headless Chromium refuses the pointer lock, the lock is stood in and the
  // capture's own handlers take B's real key and mouse events.
  const captureOnB = async () => {
    await tabB.bringToFront();
    await closeToasts(tabB);
    await capture().and(tabB.locator('[data-state="idle"], [data-state="captured"]')).waitFor({ timeout: budget(5000) + T });
    if ((await capture().getAttribute('data-state')) === 'captured') return;
    await capture().getByText('Clique pour capturer ton clavier/souris').waitFor({ timeout: T });
    await capture().click();
    const locked = await tabB.waitForFunction(() => !!document.pointerLockElement, null, { timeout: budget(3000) }).then(() => true, () => false);
    if (!locked) {
      console.log('  note: headless Chromium refused the pointer lock; the test drives the capture handlers with the lock stood in');
      await tabB.evaluate(() => {
        const el = document.querySelector('[data-testid="remote-capture"]');
        Object.defineProperty(document, 'pointerLockElement', { configurable: true, get: () => el });
        document.dispatchEvent(new Event('pointerlockchange'));
      });
    }
    await capture().and(tabB.locator('[data-state="captured"]')).waitFor({ timeout: T });
  };
  const allowOnSlot = async (kind, slot) => {
    await deviceOf(kind).getByRole('button', { name: 'Autoriser' }).click();
    await deviceOf(kind).and(tabA.locator('[data-status="allowed"]')).waitFor({ timeout: T });
    await deviceOf(kind).locator('[data-testid="remote-device-slot"]').selectOption(String(slot));
    await deviceOf(kind).and(tabA.locator(`[data-slot="${slot}"]`)).waitFor({ timeout: T });
  };

  try {
    await test('A hosts a "Partage écran" party from the parties screen; B finds it by its code, joins it and its voice', async () => {
      x = await startTestDisplay();
      const tokens = {};
      for (const [key, who] of [['a', a], ['b', b]]) ({ token: tokens[key], id: ids[key] } = await registerByCommand(h, sql, who));
      const created = await h.backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(created.ok, `group_create: ${created.error}`);
      hostClient = await startDesktopClient(h, x.display, 'client-rpa');
      tabA = await openTabAt(h, hostClient.url, a, 'client-rpa');
      tabB = await openClientAs(h, b, 'client-rpb', {}, { init: gamepadStub });

      await tabA.bringToFront();
      await tabA.click('[data-testid="scope-trigger"]');
      await tabA.click('[role="option"][data-scope="servers"]');
      const pane = tabA.locator('[data-testid="parties-pane"]:not([hidden])');
      await pane.locator('[data-testid="parties-create"]').click();
      const dialog = tabA.locator('[data-testid="party-create"]');
      await dialog.locator('[data-kind="share"]:not(:disabled)').click({ timeout: T });
      await tabA.selectOption('[data-testid="party-create-game"]', 'rust');
      await tabA.fill('[data-testid="party-create-title"]', title);
      await dialog.getByRole('button', { name: 'Suivant' }).click();
      await tabA.check('[data-testid="party-create-public"]');
      await tabA.click('[data-testid="party-create-submit"]');
      await toast(tabA, 'Partie créée').waitFor({ timeout: T });
      [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${title}'`).split('\t');
      assert(sql(`SELECT party_type FROM group_parties WHERE id = ${partyId}`) === 'share', 'the party is not a screen-share party');
      generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${partyId} AND is_default = 1`);
      assert(/^\d+$/.test(generalId), `no default channel: ${generalId}`);
      await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: T });
      await joinVoice(tabA);

      await openPartyByCode(tabB, T, partyId, code);
      await screenOf(tabB).waitFor({ timeout: T });
      await joinVoice(tabB);
      const card = (p, id) => viewOf(p).locator(`[data-testid="party-voice-card"][data-user-id="${id}"][data-connection="connected"]`);
      await card(tabB, ids.a).waitFor({ timeout: budget(30000) });
      await card(tabA, ids.b).waitFor({ timeout: budget(30000) });
    }, { needs: needs() });

    await test("A shares his screen (or camera) and B's keyboard and mouse wait in A's Contrôles", async () => {
      await tabA.bringToFront();
      await openTab(tabA, 'stream');
      await viewOf(tabA).locator('[data-testid="party-voice-screen"]').click();
      const mine = viewOf(tabA).locator('[data-testid="party-stream-mine"] video');
      await Promise.race([mine.waitFor({ timeout: T }), viewOf(tabA).getByText('Partage refusé', { exact: false }).waitFor({ timeout: T })]).catch(() => undefined);
      if (!(await mine.count())) {
        console.log('  note: headless Chromium refused screen capture; the fake camera stands in');
        await viewOf(tabA).locator('[data-testid="party-voice-camera"]').click();
        await mine.waitFor({ timeout: T });
      }
      await tabB.bringToFront();
      await openTab(tabB, 'stream');
      await hostTile().locator('video').waitFor({ timeout: budget(30000) });
      await capture().and(tabB.locator('[data-state="not-allowed"]')).waitFor({ timeout: T });
      await capture().getByText("Demande au host d'autoriser ton clavier/souris pour interagir.").waitFor({ timeout: T });
      await shotOf(tabB, '85-b-waits-for-the-host');

      await openControls();
      for (const kind of ['keyboard', 'mouse', 'gamepad']) await deviceOf(kind).and(tabA.locator('[data-status="pending"]')).waitFor({ timeout: budget(5000) + T });
      await deviceOf('keyboard').getByText('Clavier système').waitFor({ timeout: T });
      await deviceOf('mouse').getByText('Souris système').waitFor({ timeout: T });
      await deviceOf('gamepad').getByText('Manette e2e', { exact: false }).waitFor({ timeout: T });
      assert(await deviceOf('keyboard').locator('[data-testid="remote-device-slot"]').isDisabled(), 'a pending device can take a slot');
      await shotOf(tabA, '85-a-controls-pending');
    }, { needs: ready() });

    await test('A presses "Autoriser" and gives P1 to the keyboard and the mouse', async () => {
      // The toast comes with the allowance and may be gone by the time the
      // slot is set on a loaded machine: it is watched for from the click on.
      const allowedToast = toast(tabA, 'Autorisé').waitFor({ timeout: 3 * T }).then(() => true, () => false);
      await allowOnSlot('keyboard', 1);
      assert(await allowedToast, 'no "Autorisé" toast after allowing the keyboard');
      await allowOnSlot('mouse', 1);
      const stored = sql(`SELECT device_kind, status, player_slot FROM party_share_devices WHERE party_id = ${partyId} AND user_id = ${ids.b} ORDER BY device_kind`);
      assert(stored === 'gamepad\tpending\tNULL\nkeyboard\tallowed\t1\nmouse\tallowed\t1', `stored devices: ${stored}`);
      await shotOf(tabA, '85-a-controls-allowed');
    }, { needs: ready() });

    await test("B captures over A's tile, types and moves: the test window on A's display gets the keys and its pointer moves", async () => {
      await captureOnB();
      await capture().getByText('Inputs capturés').waitFor({ timeout: T });
      await shotOf(tabB, '85-b-captured');

      // B's pointer first goes to a known place (one long move), then steps
      // right and down until A's pointer follows: on a busy machine the long
      // move may land after the warp, and the input channel may still be
      // opening again after the screen share's renegotiation.
      await tabB.mouse.move(600, 380);
      await sleep(300);
      x.xdo('mousemove', '300', '300');
      const before = x.pointer();
      const movedOn = () => {
        const now = x.pointer();
        return now.x > before.x && now.y > before.y;
      };
      for (let i = 1; i <= 50 && !movedOn(); i++) {
        await tabB.mouse.move(600 + i * 6, 380 + i * 4);
        await sleep(200);
      }
      await until("the pointer moving right and down on A's display", movedOn);
      // The link carries B's input now: each key reaches the test window once.
      x.focus();
      await tabB.keyboard.type('qzn', { delay: 30 });
      await until('the keys q, z, n pressed and released in the test window', () => ['q', 'z', 'n'].every((k) => pressed(k) === 1 && released(k) === 1));
      // F11 stays the guest's: nothing reaches A's display.
      await tabB.keyboard.press('F11');
      await sleep(500);
      assert(!x.keys().some((k) => k.endsWith('F11')), 'F11 reached the host');

      // A's screen is read from behind: bringing it to the front would take B's focus, and his capture.
      const live = controls().locator('[data-testid="remote-live-slot"][data-slot="1"]');
      await live.waitFor({ timeout: T });
      assert(Number(await live.getAttribute('data-count')) >= 6, `P1 shows ${await live.getAttribute('data-count')} events`);
      await controls().locator('[data-testid="remote-health"]').getByText('Injectés', { exact: false }).waitFor({ timeout: T });
      assert(Number(await controls().locator('[data-testid="remote-health-ok"]').innerText()) >= 6, 'the injections were not counted');
      await controls().locator('[data-testid="remote-live"]').scrollIntoViewIfNeeded();
      await shotOf(tabA, '85-a-live-events');
    }, { needs: injecting() });

    await test('A presses "Couper": what B holds is let go, and B\'s input stops reaching A\'s display', async () => {
      await captureOnB();
      await tabB.keyboard.down('w');
      await until('w held in the test window', () => pressed('w') === 1);
      // A cuts from behind B's window, so B still holds w and his capture runs.
      await controls().locator('[data-testid="remote-kill-toggle"]').click();
      await controls().locator('[data-testid="remote-kill-state"]').getByText('ACTIF (inputs coupés)').waitFor({ timeout: T });
      await toast(tabA, 'Inputs guests coupés').waitFor({ timeout: T });
      // Nothing stays down once the input is cut.
      await until('w let go when the input was cut', () => released('w') === 1);
      assert((await capture().getAttribute('data-state')) === 'captured', "B's capture ended: the release may be his own, not the cut's");
      await shotOf(tabA, '85-a-kill-switch-on');

      const before = x.pointer();
      const seen = x.keys().length;
      await tabB.keyboard.type('xy', { delay: 30 });
      for (let i = 1; i <= 5; i++) await tabB.mouse.move(700 - i * 10, 450 - i * 10);
      await tabB.keyboard.up('w');
      await sleep(1000);
      assert(x.keys().length === seen, `keys reached A's display while cut: ${x.keys().slice(seen).join(', ')}`);
      const after = x.pointer();
      assert(after.x === before.x && after.y === before.y, `the pointer moved while cut: ${JSON.stringify([before, after])}`);
      await tabB.keyboard.press('Escape');
      await capture().and(tabB.locator('[data-state="idle"]')).waitFor({ timeout: T });

      await openControls();
      await controls().locator('[data-testid="remote-kill-toggle"]').click();
      await controls().locator('[data-testid="remote-kill-state"]').getByText('inactif').waitFor({ timeout: T });
      await toast(tabA, 'Inputs guests réactivés').waitFor({ timeout: T });
    }, { needs: injecting() });

    await test('the audit lists the announcements, the allowances and the slots', async () => {
      await openControls();
      await controls().locator('[data-testid="remote-audit"] summary').click();
      const entries = controls().locator('[data-testid="remote-audit-entry"]');
      await entries.first().waitFor({ timeout: T });
      const actions = await entries.evaluateAll((rows) => rows.map((r) => r.dataset.action));
      for (const [action, n] of [['device_announce', 3], ['device_set_status', 2], ['device_set_slot', 2]]) {
        assert(actions.filter((seen) => seen === action).length >= n, `the audit lists ${actions.join(', ')}`);
      }
      await controls().getByText('device_id=', { exact: false }).first().waitFor({ timeout: T });
      await controls().locator('[data-testid="remote-audit"]').scrollIntoViewIfNeeded();
      await shotOf(tabA, '85-a-audit');
    }, { needs: ready() });

    await test("B's stubbed gamepad shows in A's live events, and the injection's health reports the missing driver", async () => {
      await openControls();
      await allowOnSlot('gamepad', 2);
      await tabB.bringToFront();
      // A held button and a stick that keeps moving: the pad sends on each change, at most 60 times a second.
      await tabB.evaluate(() => {
        window.__pad.buttons[0] = { pressed: true, touched: true, value: 1 };
        let t = 0;
        window.__padTimer = setInterval(() => {
          t += 1;
          window.__pad.axes = [Math.sin(t / 5), -0.5, 0, 0];
          window.__pad.timestamp = performance.now();
        }, 20);
      });
      const slot = controls().locator('[data-testid="remote-live-slot"][data-slot="2"]');
      await slot.waitFor({ timeout: budget(5000) + T });
      await slot.getByText('btn 0x0001').waitFor({ timeout: T });
      await controls().locator('[data-testid="remote-health-last-error"]').getByText('ViGEmBus indisponible', { exact: false }).waitFor({ timeout: T });
      assert(Number(await controls().locator('[data-testid="remote-health-errors"]').innerText()) >= 1, 'no failed gamepad injection counted');
      await openControls();
      await controls().locator('[data-testid="remote-live"]').scrollIntoViewIfNeeded();
      await shotOf(tabA, '85-a-gamepad-live');
      await tabB.evaluate(() => clearInterval(window.__padTimer));
      await controls().locator('[data-testid="remote-driver"][data-present="false"]').waitFor({ timeout: T });
      await controls().locator('[data-testid="remote-driver-install"]').click();
      await controls().locator('[data-testid="remote-driver-message"]').waitFor({ timeout: T });
      await controls().getByRole('button', { name: 'Télécharger manuellement' }).waitFor({ timeout: T });
      await controls().locator('[data-testid="remote-driver"]').scrollIntoViewIfNeeded();
      await shotOf(tabA, '85-a-driver-missing');
      await controls().locator('[data-testid="remote-health"]').scrollIntoViewIfNeeded();
      await shotOf(tabA, '85-a-gamepad-health');
    }, { needs: injecting() });

    await test("the kill switch's shortcut, pressed on A's display, flips it both ways", async () => {
      await openControls();
      await closeToasts(tabA);
      await controls().locator('[data-testid="remote-kill-shortcut"]').fill('  CommandOrControl+Shift+K ');
      await controls().locator('[data-testid="remote-kill-shortcut-save"]').click();
      await toast(tabA, 'Raccourci enregistré').waitFor({ timeout: T });
      assert((await controls().locator('[data-testid="remote-kill-shortcut"]').inputValue()) === 'CommandOrControl+Shift+K', 'the shortcut was not kept trimmed');
      x.xdo('key', 'ctrl+shift+k');
      // Read every 2 s.
      await controls().locator('[data-testid="remote-kill-state"]').getByText('ACTIF (inputs coupés)').waitFor({ timeout: budget(4000) });
      await shotOf(tabA, '85-a-kill-switch-by-shortcut');
      x.xdo('key', 'ctrl+shift+k');
      await controls().locator('[data-testid="remote-kill-state"]').getByText('inactif').waitFor({ timeout: budget(4000) });
      await controls().locator('[data-testid="remote-kill-shortcut"]').fill('   ');
      await controls().locator('[data-testid="remote-kill-shortcut-save"]').click();
      await toast(tabA, 'Raccourci désactivé').waitFor({ timeout: T });
    }, { needs: injecting() });

    await test('A leaves the party screen: the injection of the party is let go once', async () => {
      await tabA.bringToFront();
      await tabA.keyboard.press('Escape');
      await tabA.locator('[data-testid="party-admin"]').waitFor({ state: 'detached', timeout: T });
      await tabA.evaluate(() => {
        window.__clears = 0;
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (data) {
          if (String(data).includes('"cmd":"party_share_inject_clear_cache"')) window.__clears += 1;
          return send.call(this, data);
        };
      });
      await tabA.locator('[data-testid="parties-pane"]:not([hidden]) .qzn-party-back').click();
      await tabA.locator('[data-testid="parties-pane"]:not([hidden]) [data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
      await tabA.waitForFunction(() => window.__clears === 1, null, { timeout: T });
    }, { needs: injecting() });
  } finally {
    for (const tab of [tabA, tabB]) if (tab) await tab.close().catch(() => undefined);
    if (hostClient) await hostClient.stop();
    x?.stop();
    await page.bringToFront().catch(() => undefined);
  }
}
