// "Publier" tried by two new users in clients of their own: A writes a
// two-chapter journal and publishes it, B finds it in "Lire" and reads both
// chapters; A publishes an article, edits it and deletes it; B opens A's
// profile by pasting A's QR link in the scanner, and A's QR dialog then
// counts one scan. Escape closes the dialogs, a reload keeps A's journal.
import { closeToasts, openClientAs, registerByCommand, reloadAs, sqlRunner, testWithShots } from '../support.mjs';

export default async function journalsArticles(h) {
  const { assert, T, hasCommand, newAccount, artifacts } = h;
  const sql = sqlRunner(h.dbUrl);
  const stamp = Date.now().toString(36);
  const tabs = {};
  const test = testWithShots(h, '93', () => tabs);
  const shot = (tab, name) => tab.screenshot({ path: `${artifacts}/93-${name}.png` });
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const A = newAccount('ja93');
  const B = newAccount('jb93');
  const ids = {};
  const journalTitle = `Carnet de raid ${stamp}`;
  const articleTitle = `Guide des boss ${stamp}`;
  const ready = async () => (await hasCommand('journal_create')) && (await hasCommand('journal_chapter_upsert')) && (await hasCommand('article_create'));
  const qrReady = async () => (await hasCommand('qu3nzo_qr_get_or_create')) && (await hasCommand('qu3nzo_qr_lookup'));

  async function openPublish(on, sub) {
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="media"]');
    const hub = on.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Publier', exact: true }).click();
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: sub, exact: true }).click();
    return hub;
  }
  async function typeBody(on, text) {
    const body = on.locator('[data-testid="chapter-editor"] .tiptap');
    await body.click();
    await on.keyboard.type(text);
  }
  async function openOwnProfile(on) {
    await closeToasts(on);
    await on.click('[data-testid="user-menu"]');
    await on.getByRole('menuitem', { name: 'Profil' }).click();
    const panel = on.locator('[data-testid="profile-panel"][data-self="true"]');
    await panel.waitFor({ timeout: T });
    return panel;
  }

  try {
    for (const [k, who] of [['A', A], ['B', B]]) ids[k] = Number((await registerByCommand(h, sql, who)).id);
    tabs.A = await openClientAs(h, A, 'A');
    tabs.B = await openClientAs(h, B, 'B');

    await test('A writes a journal of two chapters and publishes it', async () => {
      const a = tabs.A;
      await openPublish(a, 'Journaux');
      const screen = a.locator('[data-testid="journals-screen"]');
      await screen.waitFor({ timeout: T });
      assert((await screen.getAttribute('data-mode')) === 'read', 'the journals open on "Lire" without a selected journal');
      await screen.getByRole('tab', { name: 'Écrire', exact: true }).click();
      await a.getByText('Aucun journal sélectionné').waitFor({ timeout: T });
      await a.click('[data-testid="journal-new"]');
      await a.fill('[data-testid="journal-title"]', journalTitle);
      await a.fill('[data-testid="chapter-title"]', 'Préparation');
      await typeBody(a, 'On se retrouve à vingt heures avec les potions.');
      await a.click('[data-testid="journal-add-chapter"]');
      assert((await a.inputValue('[data-testid="chapter-title"]')) === 'Chapitre 2', 'the new chapter is not "Chapitre 2"');
      await a.fill('[data-testid="chapter-title"]', 'Le boss final');
      await typeBody(a, 'Le boss tombe au troisième essai.');
      await a.fill('[data-testid="journal-tag-input"]', 'Raid Nuit');
      await a.keyboard.press('Enter');
      await a.locator('.qzn-je-settings .qzn-tag').getByText('#raid-nuit').waitFor({ timeout: T });
      await shot(a, 'journal-writer');
      await a.click('[data-testid="journal-publish"]');
      await toast(a, 'Journal publié').waitFor({ timeout: T });
      await a.locator('[data-testid="journal-status"]').getByText('Publié').waitFor({ timeout: T });
      const row = sql(`SELECT CONCAT(status, '|', (SELECT COUNT(*) FROM journal_chapters c WHERE c.journal_id = j.id)) FROM journals j WHERE title = '${journalTitle}'`);
      assert(row === 'published|2', `stored journal: ${row}`);
      const second = sql(`SELECT c.title FROM journal_chapters c JOIN journals j ON j.id = c.journal_id WHERE j.title = '${journalTitle}' AND c.position = 1`);
      assert(second === 'Le boss final', `second chapter: ${second}`);
    }, { needs: ready });

    await test('a reload keeps the journal in the writer', async () => {
      const a = tabs.A;
      await reloadAs(h, a, A);
      await openPublish(a, 'Journaux');
      const screen = a.locator('[data-testid="journals-screen"]');
      await screen.waitFor({ timeout: T });
      assert((await screen.getAttribute('data-mode')) === 'write', 'a selected journal opens the writer');
      await a.locator('[data-testid="journal-entry"]').filter({ hasText: journalTitle }).waitFor({ timeout: T });
    }, { needs: ready });

    await test('B finds the journal in "Lire" and reads both chapters', async () => {
      const b = tabs.B;
      await openPublish(b, 'Journaux');
      const card = b.locator('[data-testid="journal-card"]').filter({ hasText: journalTitle }).first();
      await card.waitFor({ timeout: T });
      await shot(b, 'journal-discovery');
      await card.click();
      const reader = b.locator('[data-testid="journal-reader"]');
      await reader.locator('[data-testid="journal-reader-title"]').getByText(journalTitle).waitFor({ timeout: T });
      await reader.getByText('On se retrouve à vingt heures').waitFor({ timeout: T });
      await reader.locator('[data-testid="journal-reader-chapter"]').filter({ hasText: 'Le boss final' }).click();
      await reader.getByText('Le boss tombe au troisième essai.').waitFor({ timeout: T });
      await reader.getByRole('button', { name: "J'aime" }).click();
      await toast(b, 'Merci !').waitFor({ timeout: T });
      await shot(b, 'journal-reader');
      await reader.locator('[data-testid="journal-reader-back"]').click();
      await b.locator('[data-testid="journals-read"]').waitFor({ timeout: T });
    }, { needs: ready });

    await test('A publishes an article, edits it and deletes it', async () => {
      const a = tabs.A;
      await openPublish(a, 'Articles');
      const screen = a.locator('[data-testid="articles-screen"]');
      await screen.waitFor({ timeout: T });
      await a.click('[data-testid="article-new"]');
      await a.click('[data-testid="article-save"]');
      await a.getByText('Le titre est requis.').waitFor({ timeout: T });
      await a.fill('[data-testid="article-title"]', articleTitle);
      await typeBody(a, 'Esquive la vague de feu puis frappe le dos.');
      await a.fill('[data-testid="article-tag-input"]', 'Guide Boss');
      await a.keyboard.press(',');
      await screen.locator('.qzn-art-tags .qzn-tag').getByText('#guide-boss').waitFor({ timeout: T });
      await a.click('[data-testid="article-save"]');
      const card = screen.locator('[data-testid="article-card"]').filter({ hasText: articleTitle });
      await card.waitFor({ timeout: T });
      const stored = sql(`SELECT CONCAT(status, '|', CAST(tags AS CHAR)) FROM articles WHERE title = '${articleTitle}'`);
      assert(stored === 'published|["guide-boss"]', `stored article: ${stored}`);
      await shot(a, 'articles-list');
      await card.locator('[data-testid="article-edit"]').click();
      await a.fill('[data-testid="article-title"]', `${articleTitle} (v2)`);
      await a.click('[data-testid="article-save"]');
      const edited = screen.locator('[data-testid="article-card"]').filter({ hasText: `${articleTitle} (v2)` });
      await edited.waitFor({ timeout: T });
      assert(sql(`SELECT COUNT(*) FROM articles WHERE title = '${articleTitle} (v2)'`) === '1', 'the edit did not reach the server');
      await edited.locator('.qzn-art-open').click();
      await a.locator('[data-testid="article-reader-title"]').getByText(`${articleTitle} (v2)`).waitFor({ timeout: T });
      await a.getByText('Esquive la vague de feu').waitFor({ timeout: T });
      await a.getByRole('button', { name: 'Retour' }).click();
      await edited.locator('[data-testid="article-delete"]').click();
      await edited.waitFor({ state: 'detached', timeout: T });
      const status = sql(`SELECT status FROM articles WHERE title = '${articleTitle} (v2)'`);
      assert(status === 'archived', `deleted article is ${status}`);
    }, { needs: ready });

    let link = '';
    await test("B opens A's profile by pasting A's QR link in the scanner, and A sees one scan", async () => {
      const a = tabs.A;
      const panel = await openOwnProfile(a);
      await panel.locator('[data-testid="profile-qr"]').click();
      const dialog = a.locator('[data-testid="entity-qr-dialog"]');
      await dialog.locator('[data-testid="qr-image"] img').first().waitFor({ timeout: T });
      link = await dialog.locator('[data-testid="qr-link"]').innerText();
      assert(/^qu3nzo:\/\/q\/[0-9a-f]{16}$/.test(link), `QR link: ${link}`);
      await dialog.locator('[data-testid="qr-scans"]').getByText('0 scan', { exact: true }).waitFor({ timeout: T });
      await shot(a, 'profile-qr');
      await a.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: T });

      const b = tabs.B;
      await closeToasts(b);
      await b.keyboard.press('Control+k');
      await b.getByRole('button', { name: 'Scanner un QR Qu3nzo' }).click();
      const scanner = b.locator('[data-testid="qr-scanner"]');
      await scanner.waitFor({ timeout: T });
      await b.fill('[data-testid="qr-scanner-input"]', '0123456789abcde');
      await b.keyboard.press('Enter');
      await scanner.locator('[data-testid="qr-scanner-error"]').getByText('QR Qu3nzo non reconnu.').waitFor({ timeout: T });
      await b.fill('[data-testid="qr-scanner-input"]', `Mon profil : ${link.toUpperCase().replace('QU3NZO://Q/', 'qu3nzo://q/')} à bientôt`);
      await b.keyboard.press('Enter');
      await toast(b, 'QR Qu3nzo ouvert').waitFor({ timeout: T });
      await b.locator(`[data-testid="profile-modal"] [data-testid="profile-panel"][data-user-id="${ids.A}"]`).waitFor({ timeout: T });
      assert((await scanner.count()) === 0, 'the scanner stays open after opening the link');
      await shot(b, 'scanned-profile');

      await panel.locator('[data-testid="profile-qr"]').click();
      await dialog.locator('[data-testid="qr-scans"]').getByText('1 scan', { exact: true }).waitFor({ timeout: T });
      await shot(a, 'profile-qr-scanned');
      await a.keyboard.press('Escape');
    }, { needs: qrReady });

    await test('the journal QR dialog opens from the reader', async () => {
      const b = tabs.B;
      await b.keyboard.press('Escape');
      await openPublish(b, 'Journaux');
      await b.locator('[data-testid="journal-card"]').filter({ hasText: journalTitle }).first().click();
      await b.locator('[data-testid="journal-reader-qr"]').click();
      const dialog = b.locator('[data-testid="journal-qr-dialog"]');
      await dialog.waitFor({ timeout: T });
      // Where journal links are not served yet the dialog says so instead of drawing a code.
      if (await hasCommand('journal_qr_get_or_create')) {
        await dialog.locator('[data-testid="qr-link"]').getByText(/^qu3nzo:\/\/journal\/[0-9a-f]{16}$/).waitFor({ timeout: T });
        await dialog.locator('[data-testid="qr-image"] svg').waitFor({ timeout: T });
      } else {
        await dialog.locator('[role="alert"]').waitFor({ timeout: T });
      }
      await shot(b, 'journal-qr');
      await b.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: T });
    }, { needs: ready });
  } finally {
    for (const tab of Object.values(tabs)) await tab?.close().catch(() => undefined);
  }
}
