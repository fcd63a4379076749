// Translation tried as a new user would, on a client of his own: under a
// post written in English, "Traduire" answers the local engine's text (this
// build carries no local engine), and Settings > Traduction keeps its
// preferences through a reload.
import { commandsServed, openClientAs, openSettingsSection, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const ENGINE_TEXT = "Le moteur de traduction local n'est pas compilé dans cette build.";

export default async function translation(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36).slice(-5);
  const people = { a: newAccount('p99la'), b: newAccount('p99lb') };
  const tokens = {};
  const tabs = {};
  const words = `Hello everyone, who wants to play a ranked match tonight ${stamp}?`;
  const test = testWithShots(h, '99l-translation', () => tabs);
  const shotOf = (p, name) => p.screenshot({ path: `${artifacts}/${name}.png` });
  const served = commandsServed(h, ['translation_translate', 'translation_detect_lang', 'local_llm_download_model', 'posts_create']);
  const ready = () => async () => !!tabs.b && (await served());

  await test('A posts in English; B opens his own client', async () => {
    for (const k of Object.keys(people)) tokens[k] = (await registerByCommand(h, sql, people[k])).token;
    const r = await h.backend('posts_create', { token: tokens.a, content: words, scope: 'world' });
    assert(r.ok, `posts_create refused: ${r.error}`);
    tabs.b = await openClientAs(h, people.b, 'client-p99l-b');
  }, { needs: served });

  const openFeed = async (tab) => {
    if (await tab.locator('[data-testid="settings"]').count()) await tab.getByRole('button', { name: 'Retour' }).first().click();
    await tab.click('.qzn-bottomnav [data-tab="riror"]');
    await tab.waitForSelector('[data-testid="feed"]', { timeout: T });
  };
  const card = (tab) => tab.locator('[data-testid="feed"] [data-testid="post-card"]').filter({ hasText: words }).first();

  await test('the post\'s "Traduire" shows the local engine\'s text, and can be tried again', async () => {
    const tab = tabs.b;
    await openFeed(tab);
    await card(tab).waitFor({ timeout: 3 * T });
    const button = card(tab).locator('[data-testid="translate-button"]');
    assert((await button.textContent()).includes('Traduire'), 'the button does not read "Traduire"');
    await button.click();
    const error = card(tab).locator('[data-testid="translate-error"]');
    await error.waitFor({ timeout: T });
    assert((await error.textContent()).startsWith(ENGINE_TEXT), `the widget shows "${await error.textContent()}"`);
    assert((await error.textContent()).includes('QZN_LOCAL_LLM_ENGINE'), 'the engine text does not name its build option');
    assert(!(await button.isDisabled()), 'the button stays disabled after the failure');
    await shotOf(tab, '99l-translate-engine-text');
    // Escape leaves the feed as it is; the widget is still there.
    await tab.keyboard.press('Escape');
    await card(tab).locator('[data-testid="translate-widget"]').waitFor({ timeout: T });
  }, { needs: ready() });

  await test('Settings > Traduction keeps the preferences through a reload', async () => {
    const tab = tabs.b;
    let panel = await openSettingsSection(h, tab, 'translation', 'translation-section');
    await panel.locator('[data-testid="translation-source"] option[value="en"]').waitFor({ state: 'attached', timeout: T });
    await panel.locator('[data-testid="translation-always"]').check();
    await panel.locator('[data-testid="translation-show-original"]').uncheck();
    await panel.locator('[data-testid="translation-source"]').selectOption('en');
    await panel.locator('[data-testid="translation-target"]').selectOption('de');
    await panel.locator('[data-testid="translation-engine-status"]').waitFor({ timeout: T });
    await shotOf(tab, '99l-translation-settings');
    await tab.reload();
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    panel = await openSettingsSection(h, tab, 'translation', 'translation-section');
    await waitUntil(h, 'the target language read back', async () => (await panel.locator('[data-testid="translation-target"]').inputValue()) === 'de', T);
    assert(await panel.locator('[data-testid="translation-always"]').isChecked(), '"Toujours traduire" lost on reload');
    assert(!(await panel.locator('[data-testid="translation-show-original"]').isChecked()), '"Afficher l\'original" back on after reload');
    assert((await panel.locator('[data-testid="translation-source"]').inputValue()) === 'en', 'the source language lost on reload');
    const stored = JSON.parse((await tab.evaluate(() => localStorage.getItem('qu3nzo.translationPrefs.v1'))) ?? '{}').state ?? {};
    assert(stored.targetLang === 'de' && stored.sourceLang === 'en' && stored.alwaysTranslateEnabled === true && stored.showOriginal === false, `stored preferences: ${JSON.stringify(stored)}`);
    await shotOf(tab, '99l-translation-settings-reloaded');
  }, { needs: ready() });

  await test('with "Toujours traduire" on, the post translates by itself and shows the engine text', async () => {
    const tab = tabs.b;
    await openFeed(tab);
    const error = card(tab).locator('[data-testid="translate-error"]');
    await error.waitFor({ timeout: 2 * T });
    assert((await error.textContent()).startsWith(ENGINE_TEXT), `the widget shows "${await error.textContent()}"`);
    await shotOf(tab, '99l-always-translate');
  }, { needs: ready() });
}
