// The interface languages tried as a user would, on a client of his own:
// Settings › Apparence switches to each of the nine other languages (the
// section's own title, the settings menu and the user menu change with it);
// Arabic lays the shell out right to left, mirrors the direction icons and
// keeps a Latin pseudo in its own direction and names the content area by the
// tab's label; the choice survives a reload and French comes back.
import { closeToasts, openClientAs, openSettingsSection, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

// The Apparence section's title and the sign-out entry in each language.
const EXPECTED = {
  es: { appearance: 'Apariencia', logout: 'Cerrar sesión' },
  de: { appearance: 'Darstellung', logout: 'Abmelden' },
  it: { appearance: 'Aspetto', logout: 'Esci' },
  pt: { appearance: 'Aparência', logout: 'Terminar sessão' },
  ar: { appearance: 'المظهر', logout: 'تسجيل الخروج' },
  ja: { appearance: '外観', logout: 'ログアウト' },
  zh: { appearance: '外观', logout: '退出登录' },
  ko: { appearance: '모양', logout: '로그아웃' },
  ru: { appearance: 'Внешний вид', logout: 'Выйти' },
};

export default async function languages(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const who = newAccount('p99na');
  const tabs = {};
  const test = testWithShots(h, '99n-languages', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const heading = (tab) => tab.locator('[data-testid="settings-section-appearance"] h2');
  const pick = async (tab, code) => {
    await tab.locator('[data-testid="settings-language"]').selectOption(code);
    await waitUntil(h, `the page in ${code}`, async () => (await tab.getAttribute('html', 'lang')) === code, T);
  };
  const userMenuLogout = async (tab) => {
    await closeToasts(tab);
    await tab.click('[data-testid="user-menu"]');
    const item = tab.locator('[data-testid="logout"]');
    await item.waitFor({ timeout: T });
    return item;
  };

  await test('a new user opens Settings › Apparence in French', async () => {
    await registerByCommand(h, sql, who);
    tabs.a = await openClientAs(h, who, 'client-p99n');
    await openSettingsSection(h, tabs.a, 'appearance', 'settings-section-appearance');
    assert((await heading(tabs.a).textContent()) === 'Apparence', `the section reads "${await heading(tabs.a).textContent()}"`);
  });

  await test('each of the nine languages translates the section, its menu and the user menu', async () => {
    const tab = tabs.a;
    const frenchGroups = await tab.locator('.qzn-settings-nav h4').allTextContents();
    for (const [code, want] of Object.entries(EXPECTED)) {
      await pick(tab, code);
      await waitUntil(h, `the ${code} title`, async () => (await heading(tab).textContent()) === want.appearance, T);
      const groups = await tab.locator('.qzn-settings-nav h4').allTextContents();
      assert(groups.length === frenchGroups.length && groups.every((g, i) => g !== frenchGroups[i] || g === 'Communication' || g === 'Application'), `${code}: the menu groups stay French: ${groups.join(' | ')}`);
      assert((await tab.getAttribute('html', 'dir')) === (code === 'ar' ? 'rtl' : 'ltr'), `${code}: wrong direction`);
      await shotOf(tab, `99n-settings-${code}`);
      const logout = await userMenuLogout(tab);
      assert((await logout.textContent()).trim() === want.logout, `${code}: the sign-out entry reads "${(await logout.textContent()).trim()}"`);
      await tab.keyboard.press('Escape');
      await logout.waitFor({ state: 'detached', timeout: T });
    }
  });

  await test('Arabic reads right to left: the menu on the right, mirrored arrows, a Latin pseudo kept whole', async () => {
    const tab = tabs.a;
    await pick(tab, 'ar');
    assert((await tab.getAttribute('html', 'dir')) === 'rtl', 'Arabic is not right to left');
    const nav = await tab.locator('.qzn-settings-nav').boundingBox();
    const body = await tab.locator('[data-testid="settings-section-appearance"]').boundingBox();
    assert(nav && body && nav.x > body.x, `the settings menu is not on the right (menu x ${nav?.x}, body x ${body?.x})`);
    const align = await heading(tab).evaluate((el) => getComputedStyle(el).textAlign);
    assert(align === 'start' || align === 'right', `the title aligns ${align}`);
    const logout = await userMenuLogout(tab);
    const transform = await logout.locator('svg').evaluate((el) => getComputedStyle(el).transform);
    assert(transform === 'matrix(-1, 0, 0, 1, 0, 0)', `the sign-out arrow is not mirrored (${transform})`);
    const name = tab.locator('[data-testid="user-name"]');
    assert((await name.innerText()).trim() === who.pseudo, 'the pseudo is not shown whole');
    const isolated = await name.evaluate((el) => !!el.closest('[dir="auto"], bdi') || el.querySelector('[dir="auto"], bdi') !== null || getComputedStyle(el).unicodeBidi !== 'normal');
    assert(isolated, 'the Latin pseudo is not isolated inside the Arabic menu');
    await shotOf(tab, '99n-ar-user-menu');
    await tab.keyboard.press('Escape');
    await logout.waitFor({ state: 'detached', timeout: T });
    // The back button leaves the settings: the shell is laid out right to left too.
    await tab.locator('.qzn-backbar button').first().click();
    await tab.locator('[data-testid="settings"]').waitFor({ state: 'detached', timeout: T });
    await closeToasts(tab);
    await shotOf(tab, '99n-ar-home');
    // The content area is named by the tab's label, not by its id ("amis").
    await tab.locator('.qzn-bottomnav button[data-tab="amis"]').click();
    const contentName = async () => ((await tab.locator('main.qzn-content').getAttribute('aria-label')) ?? '').replace(/[\u2066-\u2069]/g, '');
    await waitUntil(h, 'the content area named "المحتوى: الأصدقاء"', async () => (await contentName()) === 'المحتوى: الأصدقاء', T);
  });

  await test('the choice survives a reload, and French comes back', async () => {
    const tab = tabs.a;
    await tab.reload();
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    assert((await tab.getAttribute('html', 'lang')) === 'ar' && (await tab.getAttribute('html', 'dir')) === 'rtl', 'Arabic lost on reload');
    await openSettingsSection(h, tab, 'appearance', 'settings-section-appearance');
    await waitUntil(h, 'the Arabic title after the reload', async () => (await heading(tab).textContent()) === EXPECTED.ar.appearance, T);
    await shotOf(tab, '99n-ar-reloaded');
    await pick(tab, 'fr');
    assert((await tab.getAttribute('html', 'dir')) === 'ltr', 'French is not left to right');
    await waitUntil(h, 'the French title', async () => (await heading(tab).textContent()) === 'Apparence', T);
  });
}
