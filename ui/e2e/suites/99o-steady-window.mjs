// The window as a new user meets it, on a client of his own: the title
// strip, the header and the bottom navigation stay in the window on the long
// screens (a settings section, the mini-games hub, a group's voice page, in
// headless Chromium and in the real Qt window under Xvfb); a bottom tab
// leaves an open application and the header names what shows; the first
// sign-in's toasts leave the globe's controls free; the tickets' chips and
// the snap gallery are styled; a repeated error is one toast that wraps
// beside the form it is about; the live features without a real-time server
// say so; the flags come with the page; an invitation is shared as its code;
// the tab follows the client across a restart.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { budget, closeToasts, freePort, openQtWindowAs, openSignedOutTab, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

/** Runs before the page's own scripts: once `window.__qznNoRealtime` is set,
 *  every socket and request to the real-time host's port 3000 goes to a
 *  loopback port where nothing listens, as with no real-time server at all
 *  (whatever else on this machine may hold port 3000). */
function realtimeUnreachableOnDemand() {
  const off = (url) => window.__qznNoRealtime && /^(wss?|https?):\/\/[^/]+:3000(\/|$)/.test(String(url));
  const nowhere = (url) => String(url).replace(/^(\w+:\/\/)[^/]+:3000/, '$1127.0.0.1:9');
  const RealSocket = window.WebSocket;
  window.WebSocket = class extends RealSocket {
    constructor(url, protocols) {
      super(off(url) ? nowhere(url) : url, protocols);
    }
  };
  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    return open.call(this, method, off(url) ? nowhere(url) : url, ...rest);
  };
  const realFetch = window.fetch;
  window.fetch = (input, init) => (off(typeof input === 'string' ? input : input?.url) ? Promise.reject(new TypeError('Failed to fetch')) : realFetch(input, init));
}

const FAKE_MEDIA = '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream --allow-loopback-in-peer-connection';
const REALTIME_DOWN = 'Serveur temps réel injoignable : la diffusion est indisponible.';

/** The frame's boxes in the page (an expression, for a tab or the Qt window). */
const FRAME = `(() => {
  const box = (sel) => { const e = document.querySelector(sel); if (!e) return null; const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
  const content = document.querySelector('.qzn-content');
  return {
    width: innerWidth, height: innerHeight, documentHeight: document.scrollingElement.scrollHeight,
    contentScrolls: !!content && content.scrollHeight > content.clientHeight,
    title: box('[data-testid="title-bar"]'), header: box('.qzn-header'), nav: box('.qzn-bottomnav'), voice: box('[data-testid="voice-bar"]'),
  };
})()`;

export default async function steadyWindow(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts, dbUrl, page } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('swa');
  const groupName = `Fenêtre ${stamp}`;
  const partyTitle = `Serveur ${stamp.slice(-5)}`;
  const COMMANDS = ['group_create', 'channel_create', 'channels_list', 'group_party_create', 'party_rcon_config_set', 'rcon_connect', 'group_invite_create', 'group_voice_join', 'profile_save'];
  let tab = null;
  let client = null;
  let clientEnv = {};
  let token = '';
  let groupId = '';
  let partyId = '';
  let code = '';
  const requested = [];
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const readyTab = async () => !!tab && (await ready());
  const test = testWithShots(h, 'steady-window', () => ({ a: tab }));
  const shot = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const call = async (cmd, args) => {
    const r = await backend(cmd, { token, ...args });
    assert(r.ok, `${cmd}: ${r.error}`);
    return r.value;
  };
  /** The frame's boxes hold inside the window and the document does not scroll. */
  const assertInside = (f, names, where) => {
    assert(f.documentHeight <= f.height, `${where}: the document is ${f.documentHeight} px tall in a ${f.height} px window`);
    for (const name of names) {
      const b = f[name];
      assert(b, `${where}: no ${name}`);
      assert(b.top >= 0 && b.bottom <= f.height + 0.5 && b.left >= 0 && b.right <= f.width + 0.5, `${where}: the ${name} is out of the window (${JSON.stringify(b)})`);
    }
  };
  const overlap = (p, q) => !!p && !!q && p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height;
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const chooseScope = async (p, scope) => {
    await closeToasts(p);
    await leaveSettings(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click(`[role="option"][data-scope="${scope}"]`);
  };
  const openApp = async (p, app) => {
    await chooseScope(p, 'apps');
    await p.click(`[data-app="${app}"]`);
  };
  const openGroupTab = async (p, name) => {
    await closeToasts(p);
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click({ timeout: T });
    await p.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    const sections = p.getByRole('tablist', { name: 'Sections du groupe' });
    await sections.getByRole('tab', { name: 'Accueil', exact: true }).click();
    await sections.getByRole('tab', { name, exact: true }).click();
  };
  const openVoiceChannel = async (p) => {
    await openGroupTab(p, 'Channels');
    if (await p.locator('[data-testid="channels-back"]').count()) await p.click('[data-testid="channels-back"]');
    await p.locator('[data-testid="channel-card"][data-channel-name="salon-vocal"] .qzn-ch-card-open').click({ timeout: T });
    await p.locator('[data-testid="voice-room"]').waitFor({ timeout: T });
  };

  await test('a new user with a group, its voice channel and a server party signs in on a client of his own; the first toasts leave the globe free', async () => {
    const r = await registerByCommand(h, sql, a);
    token = r.token;
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE email = '${a.email}'`);
    await call('group_create', { name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await call('channel_create', { groupId, name: 'salon-vocal', channelType: 'voice', topic: null, emoji: null, color: null });
    // A game server address where nothing answers: every RCON test fails the same way.
    const rconPort = await freePort();
    await call('group_party_create', { groupId, partyType: 'dedicated', title: partyTitle, gameSlug: 'cs2', capacity: null, connectionInfo: `127.0.0.1:${rconPort}`, description: null, visibility: 'public' });
    [partyId, code] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${partyTitle}'`).split('\t');
    await call('profile_save', { data: { bio: null, country: 'France', city: 'Lyon', country_code: 'FR', nickname: null, username_style: null } });
    // The client keeps its port across its restart below.
    clientEnv = { QZN_BRIDGE_PORT: String(await freePort()) };
    client = await h.startClient(clientEnv, 'client-swa');
    tab = await openSignedOutTab(h, client.url, 'swa', { init: realtimeUnreachableOnDemand, prepare: (p) => p.on('request', (q) => requested.push(q.url())) });
    await tab.fill('#login-email', a.email);
    await tab.fill('#login-password', a.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await tab.locator('.qzn-globe-buttons').first().waitFor({ timeout: T });
    await tab.locator('.qzn-toast').first().waitFor({ timeout: T });
    // Read at one moment: the toasts come and go.
    const covered = await tab.evaluate(() => {
      const c = document.querySelector('.qzn-globe-buttons').getBoundingClientRect();
      return [...document.querySelectorAll('.qzn-toast')].filter((t) => {
        const b = t.getBoundingClientRect();
        return b.left < c.right && c.left < b.right && b.top < c.bottom && c.top < b.bottom;
      }).map((t) => t.innerText);
    });
    assert(covered.length === 0, `sign-in toasts cover the globe's controls: ${covered.join(' | ')}`);
    await shot(tab, '99o-first-sign-in');
    await closeToasts(tab);
  }, { needs: ready });

  await test('a long settings section, the mini-games hub and the group voice page keep the title strip, the header and the bottom navigation in 1280×800', async () => {
    await tab.bringToFront();
    await tab.keyboard.press('Control+Comma');
    await tab.click('[data-section="privacy"]');
    await tab.locator('[data-testid="settings-section-privacy"]').waitFor({ timeout: T });
    const settings = await tab.evaluate(FRAME);
    assertInside(settings, ['title', 'header'], 'Settings › Confidentialité');
    // The section scrolls in its own pane, the header stays where it was.
    const body = tab.locator('.qzn-settings-body');
    assert(await body.evaluate((el) => el.scrollHeight > el.clientHeight), 'the long section does not scroll in its pane');
    await body.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    const scrolled = await tab.evaluate(FRAME);
    assertInside(scrolled, ['title', 'header'], 'Settings › Confidentialité scrolled down');
    assert(scrolled.header.top === settings.header.top, 'the header moved with the section');
    await shot(tab, '99o-settings-privacy-end');

    await chooseScope(tab, 'minigames');
    await tab.locator('[data-testid="minigames-hub"]').waitFor({ timeout: T });
    const hub = await tab.evaluate(FRAME);
    assertInside(hub, ['title', 'header', 'nav'], 'the mini-games hub');
    assert(hub.contentScrolls, 'the mini-games hub does not scroll in the content pane');
    await shot(tab, '99o-minigames-hub');

    await openVoiceChannel(tab);
    if (await tab.locator('[data-testid="voice-mic-enable"]').count()) await tab.click('[data-testid="voice-mic-enable"]');
    await tab.click('[data-testid="voice-join"]');
    await tab.locator('[data-testid="voice-room"][data-in="true"]').waitFor({ timeout: T });
    await tab.locator('[data-testid="voice-bar"]').waitFor({ timeout: T });
    assertInside(await tab.evaluate(FRAME), ['title', 'header', 'nav', 'voice'], 'the group voice page');
    await shot(tab, '99o-group-voice-page');
    await tab.click('[data-testid="voice-leave"]').catch(() => undefined);
  }, { needs: readyTab });

  await test('a bottom tab leaves an application, the header names what shows and the Globe tab lights for the globe scope', async () => {
    await openApp(tab, 'rustplus');
    await tab.locator('[data-testid="rustplus-view"]').waitFor({ timeout: T });
    await tab.click('nav [data-tab="groupes"]');
    await tab.locator('[data-testid="rustplus-view"]').waitFor({ state: 'detached', timeout: T });
    await tab.locator('[data-testid="groups-pane"]:not([hidden])').waitFor({ timeout: T });
    assert((await tab.locator('nav [data-tab="groupes"]').getAttribute('aria-current')) === 'page', 'the Groupes tab is not lit');
    assert((await tab.locator('[data-testid="scope-trigger"]').innerText()).trim() === 'Groupes', `the header names "${await tab.locator('[data-testid="scope-trigger"]').innerText()}"`);

    await openApp(tab, 'tickets');
    await tab.locator('[data-testid="taskboard"]').waitFor({ timeout: T });
    assert((await tab.locator('[data-testid="scope-trigger"]').innerText()).trim() === 'Tickets', 'the header does not name the open application');
    await tab.click('nav [data-tab="globe"]');
    await tab.locator('[data-testid="globe-nebula"]').waitFor({ timeout: T });
    assert((await tab.locator('[data-testid="taskboard"]').count()) === 0, 'the tickets stayed over the globe');
    assert((await tab.locator('[data-testid="scope-trigger"]').innerText()).trim() === 'Globe', 'the header does not name the globe');

    await chooseScope(tab, 'media');
    await tab.locator('[data-testid="streaming-hub"]').waitFor({ timeout: T });
    assert((await tab.locator('nav [data-tab="globe"]').getAttribute('aria-current')) === null, 'the Globe tab is lit over the media hub');
    await chooseScope(tab, 'globe');
    await tab.locator('[data-testid="globe-nebula"]').waitFor({ timeout: T });
    assert((await tab.locator('nav [data-tab="globe"]').getAttribute('aria-current')) === 'page', 'the Globe tab is not lit for the globe scope');
  }, { needs: readyTab });

  await test('the tickets\' status chips read on their background and the snap gallery is laid out', async () => {
    await openApp(tab, 'tickets');
    const chip = tab.locator('[data-testid="taskboard-filter-open"]');
    await chip.waitFor({ timeout: T });
    const colours = await chip.evaluate((el) => {
      const s = getComputedStyle(el);
      const rgb = (c) => (c.match(/[\d.]+/g) ?? []).slice(0, 3).map(Number);
      const lum = ([r, g, b]) => [r, g, b].map((v) => { const x = v / 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const [l1, l2] = [lum(rgb(s.color)), lum(rgb(s.backgroundColor))].sort((x, y) => y - x);
      return { ratio: (l1 + 0.05) / (l2 + 0.05), color: s.color, background: s.backgroundColor };
    });
    assert(colours.ratio >= 3, `the status chip reads ${colours.color} on ${colours.background} (contrast ${colours.ratio.toFixed(2)})`);
    await shot(tab, '99o-tickets');

    await tab.evaluate(() => {
      const snap = (i) => ({ id: `s${i}`, path: `/tmp/snap-${i}.png`, thumbnail: '/qu3nzo-mark.png', game: i === 1 ? 'cs2' : null, capturedAt: new Date(Date.UTC(2026, 11, 28, 10, i)).toISOString(), caption: i === 2 ? 'Clutch 1v3' : '', tags: [], favorite: i === 2, width: 1280, height: 800 });
      localStorage.setItem('qu3nzo:game-snap:v1', JSON.stringify({ state: { snaps: [snap(1), snap(2), snap(3)] }, version: 0 }));
    });
    await tab.reload();
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    await closeToasts(tab);
    await openApp(tab, 'gamesnap');
    const grid = tab.locator('[data-testid="snap-grid"]');
    await grid.waitFor({ timeout: T });
    assert((await grid.evaluate((el) => getComputedStyle(el).listStyleType)) === 'none', 'the gallery shows bullets');
    // The caption and the date stand apart.
    const [caption, date] = await Promise.all([grid.locator('.qzn-snap-caption').first().boundingBox(), grid.locator('.qzn-snap-date').first().boundingBox()]);
    assert(caption && date && caption.x + caption.width < date.x, 'the caption runs into the date');
    await grid.locator('[data-snap="s1"] button').click();
    const drawer = tab.locator('[data-testid="snap-drawer"]');
    await drawer.waitFor({ timeout: T });
    assert((await drawer.innerText()).includes('1280 × 800 px'), 'the size runs into the close button');
    assert((await drawer.locator('textarea').evaluate((el) => getComputedStyle(el).borderRadius)) !== '0px', 'the caption field is the default one');
    await shot(tab, '99o-snap-gallery');
  }, { needs: readyTab });

  await test('the same RCON error twice is one toast, wrapped in its box and beside the form', async () => {
    await chooseScope(tab, 'servers');
    const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
    await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await pane.locator('[data-testid="parties-search"]').fill(code.toLowerCase());
    await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click({ timeout: budget(6000) + T });
    await pane.locator('[data-testid="party-channel"][data-kind="dedicated"]').first().click({ timeout: budget(6000) + T });
    const config = pane.locator('[data-testid="rcon-config"]');
    await config.waitFor({ timeout: T });
    await config.locator('[data-testid="rcon-password"]').fill('mot-de-passe-rcon');
    const failed = tab.locator('.qzn-toast[data-variant="danger"]').filter({ hasText: 'Connexion refusée' });
    await config.locator('[data-testid="rcon-test"]').click();
    await failed.first().waitFor({ timeout: 10000 + T });
    // The console's own connection may fail with the same words: still one toast.
    // A toast met once has no repeat mark: read as it stands, not waited for.
    const repeats = async () => Number(((await failed.first().locator('[data-testid="toast-repeat"]').allInnerTexts())[0] ?? '×1').match(/\d+/)?.[0] ?? '1');
    const before = await repeats();
    await config.locator('[data-testid="rcon-test"]').click();
    await waitUntil(h, 'the second failure counted on the same toast', async () => (await repeats()) > before, budget(10000 + T));
    const errors = tab.locator('.qzn-toast[data-variant="danger"]');
    assert((await errors.count()) === 1, `${await errors.count()} toasts for one error: ${await errors.allInnerTexts()}`);
    const toast = failed.first();
    const box = await toast.boundingBox();
    assert(box.x >= 0 && box.x + box.width <= 1280 && box.y >= 0 && box.y + box.height <= 800, 'the toast leaves the window');
    assert(await toast.locator('p').evaluate((el) => el.scrollWidth <= el.clientWidth), 'the error runs out of its toast');
    // None of the form's fields and buttons is under a toast.
    for (const control of await config.locator('input, select, button').all()) {
      if (!(await control.isVisible())) continue;
      assert(!overlap(box, await control.boundingBox()), `the toast covers the RCON form's ${await control.getAttribute('data-testid') ?? 'control'}`);
    }
    await shot(tab, '99o-rcon-toast');
    await closeToasts(tab);
  }, { needs: readyTab });

  await test('without a reachable real-time server the studio and the video hub say so in French', async () => {
    // Nothing reaches the signalling and media stand-in address from this tab.
    await closeToasts(tab);
    await tab.evaluate(() => { window.__qznNoRealtime = true; });
    await chooseScope(tab, 'media');
    const hub = tab.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Diffuser', exact: true }).click();
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Studio', exact: true }).click();
    await tab.locator('[data-testid="stream-studio"] [data-testid="studio-canvas"]').waitFor({ timeout: T });
    await tab.click('[data-testid="studio-go-live"]');
    const refused = tab.locator('.qzn-toast').filter({ hasText: 'Diffusion impossible' });
    await refused.waitFor({ timeout: 20000 + T });
    const said = await refused.innerText();
    assert(said.includes(REALTIME_DOWN), `the studio says "${said}"`);
    assert(!/websocket error/i.test(said), 'the studio shows the socket library\'s words');
    await shot(tab, '99o-studio-no-realtime');
    await closeToasts(tab);

    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Studio vidéo', exact: true }).click();
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Bibliothèque', exact: true }).click();
    const error = tab.locator('[data-testid="vh-load-error"]');
    await error.waitFor({ timeout: T });
    const text = await error.innerText();
    assert(text.includes(REALTIME_DOWN) && !text.includes('Réseau injoignable'), `the video hub says "${text}"`);
    await shot(tab, '99o-video-hub-no-realtime');
    await tab.evaluate(() => { window.__qznNoRealtime = false; });
  }, { needs: readyTab });

  await test('the flags come with the page, and an invitation is shared as its code with the way to use it', async () => {
    await leaveSettings(tab);
    await tab.click('[data-testid="user-menu"]');
    await tab.getByRole('menuitem', { name: 'Profil' }).click();
    const flag = tab.locator('[data-testid="profile-place"] img.qzn-flag');
    await flag.waitFor({ timeout: T });
    await waitUntil(h, 'the flag picture loaded', () => flag.evaluate((el) => el.complete && el.naturalWidth > 0), budget(T));
    const src = new URL(await flag.evaluate((el) => el.src));
    assert(src.origin === new URL(client.url).origin && src.pathname === '/flags/fr.svg', `the flag comes from ${src}`);
    assert(!requested.some((u) => /flagcdn\.com/.test(u)), 'a flag was asked of flagcdn.com');

    await openGroupTab(tab, 'Admin');
    await tab.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Général', exact: true }).click();
    await tab.click('[data-testid="admin-invite-create"]');
    const row = tab.locator('[data-testid="admin-invite-row"]').first();
    await row.waitFor({ timeout: T });
    const shared = (await row.getAttribute('data-link')) ?? '';
    assert(/^[A-Z0-9]{4,}$/.test(shared), `the invitation is shared as "${shared}"`);
    const card = await tab.locator('[data-testid="admin-invites"]').innerText();
    assert(!/127\.0\.0\.1|localhost/.test(card), 'a loopback address is offered to share');
    await tab.locator('[data-testid="admin-invite-howto"]').waitFor({ timeout: T });
    assert((await tab.locator('[data-testid="admin-invite-copy"]').first().getAttribute('aria-label')) === 'Copier le code', 'the copy button does not name the code');
    await shot(tab, '99o-invite-code');
    await closeToasts(tab);
  }, { needs: readyTab });

  await test('after the client restarts the tab turns red with the sentence, then takes the new key from its address at once', async () => {
    await closeToasts(tab);
    await tab.evaluate(() => { window.__sameDocument = true; });
    await tab.locator('[data-testid="ws-state"]:not(.down)').waitFor({ timeout: T });
    await client.stop();
    await tab.locator('[data-testid="client-unreachable"]').filter({ hasText: 'Client Qu3nzo injoignable.' }).waitFor({ timeout: T });
    assert((await tab.getAttribute('[data-testid="ws-state"]', 'class')).includes('down'), 'the dot is not red');
    await shot(tab, '99o-client-stopped');
    client = await h.startClient(clientEnv, 'client-swa');
    assert(new URL(client.url).origin === new URL(tab.url()).origin, 'the restarted client took another port');
    // The address the client prints, opened in the same tab: only the fragment changes.
    await tab.goto(client.url);
    await tab.locator('[data-testid="client-unreachable"]').waitFor({ state: 'detached', timeout: T });
    assert(await tab.evaluate(() => window.__sameDocument === true), 'the page reloaded');
    assert(!tab.url().includes('key='), 'the key stayed in the address');
    // Every action answers again: the profile reads its counters anew.
    await tab.click('[data-testid="user-menu"]');
    await tab.getByRole('menuitem', { name: 'Profil' }).click();
    await tab.locator('[data-testid="profile-panel"]').waitFor({ timeout: T });
    await openGroupTab(tab, 'Accueil');
    await tab.locator('[data-testid="gp-home"]').waitFor({ timeout: T });
    assert((await tab.locator('.qzn-toast[data-variant="danger"]').count()) === 0, `an action failed: ${await tab.locator('.qzn-toast').allInnerTexts()}`);
    await shot(tab, '99o-client-restarted');
  }, { needs: readyTab });

  const xvfb = spawnSync('sh', ['-c', 'command -v Xvfb'], { encoding: 'utf8' }).stdout.trim();
  await test('in the real Qt window under Xvfb, Settings › Confidentialité and the group voice page keep the frame in 1280×800', async () => {
    let win = null;
    let closeWindow = null;
    try {
      ({ win, close: closeWindow } = await openQtWindowAs(h, a, { flags: FAKE_MEDIA }));
      const size = await win.evaluate('[innerWidth, innerHeight]');
      await win.evaluate(`[...document.querySelectorAll('.qzn-toast-close')].forEach((b) => b.click())`);
      await win.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true }))`);
      await win.click('[data-section="privacy"]', T);
      await win.exists('[data-testid="settings-section-privacy"]', T, 'the privacy section');
      await win.evaluate(`document.querySelector('.qzn-settings-body').scrollTo(0, 1e6)`);
      const settings = await win.evaluate(FRAME);
      assertInside(settings, ['title', 'header'], `the window's Settings › Confidentialité (${size.join('×')})`);
      await win.screenshot(join(artifacts, '99o-qt-window-settings.png'));
      await win.evaluate(`[...document.querySelectorAll('.qzn-backbar button')][0]?.click()`);
      await win.click('nav [data-tab="groupes"]', T);
      await win.click(`[data-testid="group-row"][data-group-id="${groupId}"]`, T);
      await win.exists(`[data-testid="group-page"][data-group-id="${groupId}"]`, T, 'the group page');
      await win.evaluate(`[...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim().startsWith('Channels'))?.click()`);
      await win.click('[data-testid="channel-card"][data-channel-name="salon-vocal"] .qzn-ch-card-open', T);
      await win.exists('[data-testid="voice-room"]', T, 'the voice room');
      if (await win.evaluate('!!document.querySelector(\'[data-testid="voice-mic-enable"]\')')) await win.click('[data-testid="voice-mic-enable"]', T);
      await win.click('[data-testid="voice-join"]', T);
      await win.exists('[data-testid="voice-bar"]', budget(20000), 'the voice bar');
      assertInside(await win.evaluate(FRAME), ['title', 'header', 'nav', 'voice'], "the window's group voice page");
      await win.screenshot(join(artifacts, '99o-qt-window-group-voice.png'));
      await win.click('[data-testid="voice-leave"]', T).catch(() => undefined);
    } finally {
      await closeWindow?.();
    }
  }, { needs: async () => !!xvfb && !!groupId && (await ready()) });

  await test('the window suite closes its tab and its client', async () => {
    await tab?.close().catch(() => undefined);
    tab = null;
    await client?.stop();
    client = null;
    await page.bringToFront();
  });
}
