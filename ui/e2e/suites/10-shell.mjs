// The window frame: title bar, tutorial replay, car mode.
export default async function ({ test, page, assert, shot, T, signedIn, currentUrl, pageErrors, artifacts }) {
  const layout = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;

  await test('the title bar shows above the layout and above the sign-in screens', async () => {
    await signedIn();
    const bar = page.locator('[data-testid="title-bar"]');
    await bar.waitFor({ timeout: T });
    assert((await bar.innerText()).includes('Qu3nzo'), 'the title bar has no name');
    // The page is opened in a browser here, with no window for the three
    // buttons to act on: mark and name only, still a drag strip.
    assert((await bar.getAttribute('data-platform')) === 'linux', `platform ${await bar.getAttribute('data-platform')}`);
    assert((await bar.locator('button').count()) === 0, 'window buttons without a window');
    assert((await bar.getAttribute('data-drag-region')) !== null, 'the title bar is no drag strip');
    const above = await page.evaluate(() => {
      const b = document.querySelector('[data-testid="title-bar"]').getBoundingClientRect();
      const l = document.querySelector('[data-testid="main-layout"]').getBoundingClientRect();
      return b.top === 0 && b.bottom <= l.top;
    });
    assert(above, 'the title bar is not above the layout');
    await shot('10-title-bar-layout');
  }, { needs: layout });

  await test('car mode opens from the settings and leaves to a destination', async () => {
    // The car-mode section is offered on a mobile layout only.
    await page.setViewportSize({ width: 420, height: 800 });
    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('[data-testid="settings"]', { timeout: T });
    await page.click('[data-section="carmode"]');
    await page.click('[data-testid="settings-car-mode"]');
    await page.setViewportSize({ width: 1280, height: 800 });
    const dialog = page.getByRole('dialog', { name: 'Mode voiture — tableau de bord simplifié' });
    await dialog.waitFor({ timeout: T });
    await dialog.getByText('MODE VOITURE').waitFor({ timeout: T });
    const clock = await page.locator('[data-testid="car-mode-clock"]').innerText();
    assert(/^\d{2}:\d{2}$/.test(clock), `clock shows "${clock}"`);
    await shot('11-car-mode');
    // Car mode is remembered across a reload.
    await page.reload();
    await signedIn();
    await dialog.waitFor({ timeout: T });
    await dialog.getByRole('button', { name: /^Silence/ }).click();
    await dialog.getByRole('button', { name: /^Son coupé/ }).click();
    await dialog.getByRole('button', { name: /^Diffusions/ }).click();
    await page.waitForSelector('[data-testid="car-mode"]', { state: 'detached', timeout: T });
    await page.waitForSelector('[data-testid="main-layout"][data-scope="discover"]', { timeout: T });
    await page.waitForSelector('[data-testid="discover-panel"]', { timeout: T });
  }, { needs: layout });

  await test('car mode leaves with "Quitter"', async () => {
    await page.evaluate(() => localStorage.setItem('qu3nzo.car-mode', JSON.stringify({ state: { enabled: true }, version: 0 })));
    await page.reload();
    await signedIn();
    await page.getByRole('button', { name: /^Quitter/ }).click();
    await page.waitForSelector('[data-testid="car-mode"]', { state: 'detached', timeout: T });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qu3nzo.car-mode')).state.enabled);
    assert(stored === false, 'car mode still stored as enabled');
  }, { needs: layout });

  await test('the tutorial replays from the About settings and can be finished', async () => {
    await page.keyboard.press('Control+Comma');
    await page.click('[data-section="about"]');
    await page.click('[data-testid="replay-onboarding"]');
    const tour = page.locator('[data-testid="onboarding"]');
    await tour.waitFor({ timeout: T });
    assert((await tour.getAttribute('data-step')) === 'welcome', 'the replay does not start at the first step');
    const next = tour.getByRole('button', { name: 'Suivant' });
    await next.click();
    await tour.getByText('Ta plateforme : Desktop (Linux)').waitFor({ timeout: T });
    // What this machine offers: no local model server runs here, and this
    // browser draws WebGL 2 (the globe shows).
    const feature = (key) => tour.locator(`[data-testid="onboarding-platform"] [data-feature="${key}"]`);
    await feature('onbFeatLocalAi').and(tour.locator('[data-available="false"]')).waitFor({ timeout: T });
    assert((await feature('onbFeatLocalAi').innerText()).includes('Indisponible ici'), 'the local AI is listed as available without a local model server');
    assert((await feature('onbFeatGlobe').getAttribute('data-available')) === 'true', 'the 3D globe is listed as unavailable in a browser that draws it');
    await shot('12-onboarding-platform');
    await next.click();
    assert(await next.isDisabled(), '"Suivant" is enabled before an account type is chosen');
    await tour.getByRole('radio', { name: /Association/ }).click();
    await next.click();
    await tour.getByRole('button', { name: 'Posts & Feed' }).click();
    await tour.getByText('Le fil des publications, des reels et des stories.').waitFor({ timeout: T });
    await next.click();
    await tour.getByText('Tu commences avec un compte Association.').waitFor({ timeout: T });
    await shot('13-onboarding-confirm');
    await tour.getByRole('button', { name: "C'est parti" }).click();
    await tour.waitFor({ state: 'detached', timeout: T });
    await page.reload();
    await signedIn();
    assert((await tour.count()) === 0, 'the finished tutorial came back');
  }, { needs: layout });

  await test('in a window that cannot draw WebGL, the tutorial lists the 3D globe as unavailable, as the globe then says', async () => {
    const tab = await page.context().newPage();
    tab.on('pageerror', (e) => pageErrors.push(`[no-webgl tab] ${e}`));
    try {
      // A window whose graphics refuse WebGL, as the embedded browser does on some machines.
      await tab.addInitScript(() => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/i.test(String(kind)) ? null : real.call(this, kind, ...rest);
        };
      });
      await tab.goto(currentUrl());
      await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await tab.keyboard.press('Control+Comma');
      await tab.click('[data-section="about"]');
      await tab.click('[data-testid="replay-onboarding"]');
      const tour = tab.locator('[data-testid="onboarding"]');
      await tour.getByRole('button', { name: 'Suivant' }).click();
      const globe = tour.locator('[data-testid="onboarding-platform"] [data-feature="onbFeatGlobe"]');
      await globe.waitFor({ timeout: T });
      assert((await globe.getAttribute('data-available')) === 'false', 'the 3D globe is listed as available without WebGL');
      assert((await globe.innerText()).includes('Indisponible ici'), 'the 3D globe does not say it is unavailable here');
      await tab.screenshot({ path: `${artifacts}/12-onboarding-no-webgl.png` });
      await tour.getByRole('button', { name: 'Passer', exact: true }).click();
      await tour.waitFor({ state: 'detached', timeout: T });
      // The globe agrees: it says it cannot draw here.
      if ((await tab.locator('[data-testid="settings"]').count()) > 0) await tab.getByRole('button', { name: 'Retour' }).first().click();
      await tab.click('nav [data-tab="globe"]');
      await tab.locator('.qzn-globe-nowebgl').first().waitFor({ timeout: T });
    } finally {
      await tab.close();
    }
  }, { needs: layout });
}
