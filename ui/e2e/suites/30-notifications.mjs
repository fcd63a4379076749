// Notifications panel, toasts, banners and the header search against the
// real client. Starts and ends signed in on a normal screen.
import { execFileSync } from 'node:child_process';

export default async function notifications(h) {
  const { test, page, assert, shot, T, account, signedIn, openUserMenu, hasCommand, dbUrl } = h;
  const inLayout = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;
  const u = new URL(dbUrl);
  const sql = (statement) => execFileSync('mariadb', ['-h', u.hostname, '-P', u.port || '3306', '-u', decodeURIComponent(u.username), `-p${decodeURIComponent(u.password)}`, u.pathname.slice(1), '-N', '-e', statement], { encoding: 'utf8' });

  await test('the notifications panel opens from the header and shows its empty state', async () => {
    // The first sign-in of the day credits the daily gems with a notification:
    // the empty state is checked without it.
    sql(`DELETE FROM notifications WHERE user_id = (SELECT id FROM users WHERE email = '${account.email}')`);
    await page.click('header button[aria-label="Notifications"]');
    await page.waitForSelector('[data-testid="notif-panel"]', { timeout: T });
    await page.locator('[data-testid="notif-empty"]').getByText('Aucune notification').waitFor({ timeout: T });
    assert((await page.locator('[data-testid="notif-unread"]').innerText()) === 'Tout est à jour', 'a fresh account shows unread notifications');
    assert(await page.getByRole('button', { name: 'Tout marquer lu' }).isDisabled(), '"Tout marquer lu" is enabled with nothing unread');
    await page.getByRole('tab', { name: /Non lu/ }).click();
    await page.getByText('Aucune notification non lue').waitFor({ timeout: T });
    await shot('30-notifications-empty');
    await page.getByRole('tab', { name: /Tout/ }).click();
    assert((await page.locator('[data-testid="expiring-media-banner"]').count()) === 0, 'the expiring media banner shows for a fresh account');
    await page.click('nav [data-tab="globe"]');
  }, { needs: inLayout });

  await test('the header search answers in its dropdown and Escape closes it', async () => {
    await page.fill('[data-testid="search-input"]', '#fps');
    const dropdown = page.locator('[data-testid="search-dropdown"]');
    await dropdown.waitFor({ timeout: T });
    assert((await page.locator('[data-testid="search-footer"]').innerText()).startsWith('« fps »'), 'the footer keeps the leading #');
    // Until the search module lands the dropdown shows the back end's refusal.
    await page.waitForFunction(() => !document.querySelector('[data-testid="search-dropdown"]')?.textContent?.includes('Recherche en cours'), null, { timeout: T });
    const text = await dropdown.innerText();
    if (!(await hasCommand('search_global'))) assert(text.includes('Erreur de recherche : '), `dropdown says "${text}"`);
    await shot('31-search-dropdown');
    await page.press('[data-testid="search-input"]', 'Escape');
    await dropdown.waitFor({ state: 'detached', timeout: T });
  }, { needs: inLayout });

  await test('the toast close button removes a toast at once', async () => {
    const toast = page.locator('.qzn-toast').filter({ hasText: 'Déconnexion réussie' });
    // The sign-out toast of the earlier checks may still be on its way out.
    await toast.first().waitFor({ state: 'detached', timeout: T });
    await openUserMenu();
    await page.click('[data-testid="logout"]');
    await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await toast.waitFor({ timeout: T });
    const shownAt = Date.now();
    await toast.getByRole('button', { name: 'Fermer' }).click();
    await toast.waitFor({ state: 'detached', timeout: T });
    // The toast would leave by itself after 4 s; it must have gone well before.
    assert(Date.now() - shownAt < 3000, 'the toast only left after its own delay');
    await page.fill('#login-email', account.email);
    await page.fill('#login-password', account.password);
    await page.click('[data-testid="login-form"] button[type="submit"]');
    await signedIn();
    await shot('32-signed-in-again');
  }, { needs: async () => (await inLayout()) && (await hasCommand('auth_login')) });
}
