// The palettes, the settings pane and the registration form at 1280×800, as
// a new user meets them in headless Chromium and in the real Qt window under
// Xvfb: the registration form's button and the sign-in link below it show
// without scrolling; each palette chosen in Settings › Apparence colours the
// active section, the chosen chips, the round button of the bottom bar and
// the page's background with its own colours; the settings section uses the
// pane's width, its scroll bar at the pane's edge.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { closeToasts, openClientAs, openQtWindowAs, openSettingsSection, openSignedOutTab, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';

// The colours each palette gives (its accent and its page background).
const PALETTES = {
  sunset: { accent: 'rgb(255, 209, 102)', bg: 'rgb(21, 6, 20)' },
  aqua: { accent: 'rgb(61, 255, 220)', bg: 'rgb(2, 7, 13)' },
  mono: { accent: 'rgb(255, 255, 255)', bg: 'rgb(3, 3, 3)' },
  emerald: { accent: 'rgb(16, 185, 129)', bg: 'rgb(5, 19, 13)' },
  lavender: { accent: 'rgb(167, 139, 250)', bg: 'rgb(13, 10, 26)' },
  neon: { accent: 'rgb(255, 46, 194)', bg: 'rgb(10, 0, 10)' },
  midnight: { accent: 'rgb(59, 111, 255)', bg: 'rgb(3, 6, 15)' },
};

/** The registration form's boxes in the page (an expression, for a tab or the Qt window). */
const REGISTER_BOXES = `(() => {
  const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; };
  const form = document.querySelector('[data-testid="register-form"]');
  return { height: innerHeight, submit: box(form?.querySelector('button[type="submit"]')), signIn: box(form?.querySelector('.qzn-center')), scrolled: document.querySelector('.qzn-auth')?.scrollTop ?? -1 };
})()`;

/** The colours the user sees in Settings › Apparence (an expression). */
const COLOURS = `(() => {
  const style = (sel) => { const e = document.querySelector(sel); return e ? getComputedStyle(e) : null; };
  return {
    section: style('.qzn-settings-nav button[aria-current="page"]')?.color ?? null,
    chip: style('.qzn-settings-section .qzn-chips > button[aria-checked="true"]')?.borderTopColor ?? null,
    palette: style('.qzn-palettes button[aria-checked="true"]')?.borderTopColor ?? null,
    bg: getComputedStyle(document.body).backgroundColor,
  };
})()`;

/** The settings pane's boxes (an expression). */
const SETTINGS_BOXES = `(() => {
  const box = (sel) => { const e = document.querySelector(sel); if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
  return { pane: box('.qzn-content'), shell: box('[data-testid="settings"]'), body: box('.qzn-settings-body'), section: box('.qzn-settings-body .qzn-settings-section') };
})()`;

export default async function palettesSettingsRegister(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const a = newAccount('p99sa');
  const tabs = {};
  const test = testWithShots(h, '99s-palettes', () => tabs);
  const shot = (p, name) => p.screenshot({ path: join(artifacts, `99s-${name}.png`) });

  const registerShows = (what, boxes) => {
    assert(boxes.submit && boxes.signIn, `${what}: the registration form is missing (${JSON.stringify(boxes)})`);
    assert(boxes.scrolled === 0, `${what}: the page is scrolled (${boxes.scrolled})`);
    assert(boxes.submit.top >= 0 && boxes.submit.bottom <= boxes.height, `${what}: "Créer mon compte" spans y ${Math.round(boxes.submit.top)}-${Math.round(boxes.submit.bottom)} of ${boxes.height}`);
    assert(boxes.signIn.bottom <= boxes.height, `${what}: "Déjà un compte ?" ends at y ${Math.round(boxes.signIn.bottom)} of ${boxes.height}`);
  };
  const settingsFill = (what, boxes) => {
    assert(boxes.pane && boxes.body && boxes.section, `${what}: the settings pane is missing (${JSON.stringify(boxes)})`);
    // The body (and its scroll bar) reaches the pane's edge; the section is
    // no narrow column in it.
    assert(Math.abs(boxes.body.right - boxes.pane.right) <= 24, `${what}: the settings body stops at x ${Math.round(boxes.body.right)} in a pane ending at ${Math.round(boxes.pane.right)}`);
    assert(boxes.body.width >= 0.7 * (boxes.pane.width - 260), `${what}: the settings body is ${Math.round(boxes.body.width)} px wide in a ${Math.round(boxes.pane.width)} px pane`);
    assert(boxes.section.width >= 600, `${what}: the section is a ${Math.round(boxes.section.width)} px column`);
  };

  await test('the registration form shows its button and the sign-in link at 1280×800 without scrolling', async () => {
    const client = await h.startClient({}, 'client-p99s-register');
    const p = await openSignedOutTab(h, client.url, 'p99s-register');
    p.on('close', () => client.stop().catch(() => undefined));
    tabs.register = p;
    for (const code of ['fr', 'en', 'ar', 'ja']) {
      await p.evaluate((c) => localStorage.setItem('quenzo-lang', c), code);
      await p.reload();
      await p.locator('[data-testid="login-form"]').waitFor({ timeout: T });
      await p.locator('[data-testid="login-form"] p.qzn-center button').click();
      await p.locator('[data-testid="register-form"]').waitFor({ timeout: T });
      await closeToasts(p);
      const size = p.viewportSize();
      assert(size.width === 1280 && size.height === 800, `the tab is ${size.width}×${size.height}`);
      registerShows(`the tab in ${code}`, await p.evaluate(REGISTER_BOXES));
      // Typing the password adds its three checks under the field.
      await p.fill('#register-password', 'Motdepasse9A');
      registerShows(`the tab in ${code}, a password typed`, await p.evaluate(REGISTER_BOXES));
      await shot(p, `register-${code}`);
    }
    await p.evaluate(() => localStorage.setItem('quenzo-lang', 'fr'));
    await p.close();
    tabs.register = null;
  });

  await test('each palette colours the active section, the chips, the round button and the background with its own colours', async () => {
    await registerByCommand(h, sql, a);
    const p = await openClientAs(h, a, 'client-p99sa');
    tabs.a = p;
    await openSettingsSection(h, p, 'appearance', 'settings-section-appearance');
    for (const [name, want] of Object.entries(PALETTES)) {
      await p.click(`[data-palette="${name}"]`);
      await p.waitForFunction((w) => getComputedStyle(document.body).backgroundColor === w, want.bg, { timeout: T }).catch(() => undefined);
      const seen = await p.evaluate(COLOURS);
      assert(seen.section === want.accent, `${name}: the active section is ${seen.section}, not ${want.accent}`);
      assert(seen.chip === want.accent, `${name}: the chosen display mode chip is ${seen.chip}, not ${want.accent}`);
      assert(seen.palette === want.accent, `${name}: the chosen palette swatch is ${seen.palette}, not ${want.accent}`);
      assert(seen.bg === want.bg, `${name}: the background is ${seen.bg}, not ${want.bg}`);
      await shot(p, `palette-${name}`);
    }
    // Out of the settings, the bottom bar's round button takes the last one's accent.
    await p.locator('.qzn-backbar button').first().click();
    const round = await p.locator('.qzn-bottomnav button.primary').evaluate((e) => getComputedStyle(e).backgroundColor);
    assert(round === PALETTES.midnight.accent, `the round button is ${round} under midnight`);
    await openSettingsSection(h, p, 'appearance', 'settings-section-appearance');
    await p.click('[data-palette="cyber"]');
  });

  await test('a settings section uses the width of its pane, its scroll bar at the pane\'s edge', async () => {
    const p = tabs.a;
    assert(p, 'no tab');
    await openSettingsSection(h, p, 'appearance', 'settings-section-appearance');
    settingsFill('the tab', await p.evaluate(SETTINGS_BOXES));
    await shot(p, 'settings-width');
  }, { needs: async () => !!tabs.a });

  const xvfb = spawnSync('sh', ['-c', 'command -v Xvfb'], { encoding: 'utf8' }).stdout.trim();
  await test('in the real Qt window under Xvfb: the palette, the settings width and the registration form at 1280×800', async () => {
    let win = null;
    let closeWindow = null;
    try {
      ({ win, close: closeWindow } = await openQtWindowAs(h, a, { label: 'qt-window-p99s' }));
      const size = await win.evaluate('[innerWidth, innerHeight]');
      await win.evaluate(`[...document.querySelectorAll('.qzn-toast-close')].forEach((b) => b.click())`);
      await win.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true }))`);
      await win.click('[data-section="appearance"]', T);
      await win.exists('[data-testid="settings-section-appearance"]', T, 'the appearance section');
      await win.click('[data-palette="sunset"]', T);
      await win.until(`getComputedStyle(document.body).backgroundColor === ${JSON.stringify(PALETTES.sunset.bg)}`, 'the sunset background', T);
      const seen = await win.evaluate(COLOURS);
      assert(seen.section === PALETTES.sunset.accent && seen.chip === PALETTES.sunset.accent, `the window's sunset palette shows ${JSON.stringify(seen)}`);
      settingsFill(`the window (${size.join('×')})`, await win.evaluate(SETTINGS_BOXES));
      await win.screenshot(join(artifacts, '99s-qt-window-settings.png'));
      await win.click('[data-palette="cyber"]', T);
      await win.evaluate(`[...document.querySelectorAll('.qzn-backbar button')][0]?.click()`);
      await win.click('[data-testid="user-menu"]', T);
      await win.click('[data-testid="logout"]', T);
      await win.exists('[data-testid="login-form"]', T, 'the sign-in form');
      await win.click('[data-testid="login-form"] p.qzn-center button', T);
      await win.exists('[data-testid="register-form"]', T, 'the registration form');
      registerShows(`the window (${size.join('×')})`, await win.evaluate(REGISTER_BOXES));
      await win.screenshot(join(artifacts, '99s-qt-window-register.png'));
    } finally {
      await closeWindow?.();
    }
  }, { needs: async () => !!xvfb && !!tabs.a });

  await test('the palettes suite closes its tab', async () => {
    await tabs.a?.close().catch(() => undefined);
    tabs.a = null;
    await h.page.bringToFront();
  });
}
