// A group's forum, events and recruiting with three accounts on one
// database, as new users would use them: the first creates a group and the
// second joins it from the public list; the first posts a topic with a table
// and a hostile snippet, the second replies and nothing runs; the first
// creates an event, the second answers "Oui" in the calendar and the Events
// tab's count rises; a third applies to an offer from the group's preview,
// the first accepts and the third is a member.
import { join } from 'node:path';
import { challengeFields, closeToasts, sqlRunner } from '../support.mjs';

export default async function groupForumEvents(h) {
  const { test: runTest, page, backend, hasCommand, assert, shot, T, account, newAccount, dbUrl, artifacts } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const groupName = `Forum ${stamp}`;
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  const needsOf = (...commands) => async () =>
    (await page.locator('[data-testid="main-layout"]').count()) > 0 &&
    (await Promise.all(['group_create', 'group_my_list', 'group_permissions', 'group_browse_public', 'group_public_preview', 'group_join_by_id', ...commands].map(has))).every(Boolean);
  const needsGroup = (...commands) => async () => !!groupId && !!tab && (await needsOf(...commands)());

  let tab = null;
  let second = null;
  let failures = 0;
  let groupId = '';
  const test = (name, fn, options) =>
    runTest(name, async () => {
      try {
        await fn();
      } catch (e) {
        await page.screenshot({ path: join(artifacts, `failed-forum-events-${++failures}.png`) }).catch(() => undefined);
        if (tab) await tab.screenshot({ path: join(artifacts, `failed-forum-events-tab-${failures}.png`) }).catch(() => undefined);
        throw e;
      }
    }, options);
  const shotOf = (p, name) => p.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (p, text) => p.locator('.qzn-toast').filter({ hasText: text }).first();
  const b = newAccount('fb');
  const c = newAccount('fc');
  const register = async (who) => {
    const reg = await backend('auth_register', { email: who.email, pseudo: who.pseudo, password: who.password, ...(await challengeFields(backend)) });
    assert(reg.ok, `registration refused: ${reg.error}`);
  };
  const userId = (who) => sql(`SELECT id FROM users WHERE email = '${who.email}'`);
  const leaveSettings = async (p) => {
    if ((await p.locator('[data-testid="settings"]').count()) > 0) await p.getByRole('button', { name: 'Retour' }).first().click();
  };
  const openGroups = async (p) => {
    await leaveSettings(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
  };
  const openSection = async (p, name) => {
    await openGroups(p);
    await p.getByRole('tab', { name: p === page ? 'Mes groupes' : 'Rejoints' }).click();
    await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    await p.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    // Going through Accueil reloads the section.
    await p.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Accueil', exact: true }).click();
    await p.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name, exact: true }).click();
  };
  const previewOf = async (p) => {
    await openGroups(p);
    await p.getByRole('tab', { name: 'Publics' }).click();
    await p.fill('[data-testid="groups-search"]', groupName);
    await p.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click();
    return p.locator('[data-testid="group-preview"]');
  };
  const signInTab = async (who) => {
    await tab.waitForSelector('[data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="main-layout"]').count()) > 0) {
      await tab.click('[data-testid="user-menu"]');
      await tab.click('[data-testid="logout"]');
    }
    await tab.waitForSelector('[data-testid="login-form"]', { timeout: T });
    await tab.fill('#login-email', who.email);
    await tab.fill('#login-password', who.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
  };
  const openSecondClient = async () => {
    if (tab) return;
    second = await h.startClient({}, 'client-forum-b');
    tab = await page.context().newPage();
    tab.on('pageerror', (e) => h.pageErrors.push(`[forum tab] ${e}`));
    // A hostile snippet that ran would open a dialog: fail on any.
    tab.on('dialog', (d) => {
      h.pageErrors.push(`[forum tab] unexpected dialog: ${d.message()}`);
      d.dismiss().catch(() => undefined);
    });
    await tab.goto(second.url);
    await tab.waitForSelector('[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]', { timeout: T });
    if ((await tab.locator('[data-testid="onboarding"]').count()) > 0) {
      await tab.getByRole('button', { name: 'Passer', exact: true }).click();
      await tab.waitForSelector('[data-testid="onboarding"]', { state: 'detached', timeout: T });
    }
  };
  const pwned = (p) => p.evaluate(() => window.__pwned ?? null);
  const hostile = '<p>Piège</p><img src="nope.png" onerror="window.__pwned = 1"><script>window.__pwned = 2</script><iframe src="https://evil.test/"></iframe><a href="javascript:window.__pwned = 3">clique</a>';

  await test('the first account creates a group; the second finds it among public groups and joins', async () => {
    await openGroups(page);
    await closeToasts(page);
    await page.click('[data-testid="groups-create-open"]');
    await page.fill('#group-create-name', groupName);
    await page.click('[data-testid="group-create-submit"]');
    await page.locator('[data-testid="gp-name"]').filter({ hasText: groupName }).waitFor({ timeout: T });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    assert(groupId, 'the group is not stored');
    await register(b);
    await openSecondClient();
    await signInTab(b);
    const preview = await previewOf(tab);
    await tab.click('[data-testid="group-preview-join"]');
    await tab.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${userId(b)}`) === '1', 'the second account did not join');
    assert((await preview.count()) === 0, 'the preview stayed open');
  }, { needs: needsOf() });

  await test('the first account posts a topic with a table and a hostile snippet; the second replies and nothing runs', async () => {
    await page.bringToFront();
    await openSection(page, 'Forum');
    const forum = page.locator('[data-testid="group-forum"]');
    await forum.getByText('Aucun topic').waitFor({ timeout: T });
    await forum.getByRole('tab', { name: /Général/ }).waitFor({ timeout: T });
    await page.click('[data-testid="forum-new-topic-open"]');
    const dialog = page.getByRole('dialog', { name: 'Nouveau topic' });
    await dialog.waitFor({ timeout: T });
    await dialog.getByLabel('Titre', { exact: true }).fill(`Stratégie ${stamp}`);
    // Blank lines alone cannot be published.
    const editor = dialog.locator('[data-testid="forum-topic-editor"]');
    await editor.click();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert(await dialog.getByRole('button', { name: 'Publier' }).isDisabled(), 'an empty body may be published');
    await page.keyboard.type('Composition du soir :');
    await dialog.getByRole('button', { name: 'Insérer un tableau' }).click();
    await page.keyboard.type('Rôle');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Joueur');
    await dialog.getByRole('button', { name: '+ligne' }).waitFor({ timeout: T });
    // The snippet arrives as pasted HTML.
    await editor.evaluate((el, html) => {
      const data = new DataTransfer();
      data.setData('text/html', html);
      data.setData('text/plain', 'Piège');
      el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, hostile);
    await dialog.getByText('/ 16 000').waitFor({ timeout: T });
    await shot('66-forum-new-topic');
    await dialog.getByRole('button', { name: 'Publier' }).click();
    await toast(page, 'Topic publié').waitFor({ timeout: T });
    const row = page.locator('[data-testid="forum-topic"]').filter({ hasText: `Stratégie ${stamp}` });
    await row.waitFor({ timeout: T });
    const topicId = (await row.getAttribute('data-topic-id')) ?? '';
    assert(sql(`SELECT body LIKE '%<table%' FROM forum_topics WHERE id = '${topicId}'`) === '1', 'the table is not stored');
    // Another client may store anything: the body as sent gets the raw snippet.
    sql(`UPDATE forum_topics SET body = CONCAT(body, '${hostile.replace(/'/g, "''")}') WHERE id = '${topicId}'`);
    await shot('66-forum-list');

    await tab.bringToFront();
    await openSection(tab, 'Forum');
    await tab.locator(`[data-testid="forum-topic"][data-topic-id="${topicId}"]`).click();
    const thread = tab.locator('[data-testid="forum-thread"]');
    await thread.locator('table').first().waitFor({ timeout: T });
    await thread.getByText("Aucune réponse pour l'instant — sois le premier à répondre.").waitFor({ timeout: T });
    assert((await thread.locator('script, iframe, [onerror], a[href^="javascript"]').count()) === 0, 'a hostile element reached the page');
    await tab.locator('[data-testid="forum-reply-editor"]').click();
    await tab.keyboard.type(`Je prends le rôle de soutien ${stamp}`);
    await thread.getByRole('button', { name: 'Répondre' }).click();
    await thread.locator('[data-testid="forum-reply"]').filter({ hasText: `soutien ${stamp}` }).waitFor({ timeout: T });
    await shotOf(tab, '66-forum-thread-b');
    await tab.keyboard.press('Escape');
    await tab.locator('[data-testid="forum-thread"]').waitFor({ state: 'detached', timeout: T });
    await tab.locator(`[data-testid="forum-topic"][data-topic-id="${topicId}"]`).getByText('1 réponse').waitFor({ timeout: T });
    assert((await pwned(tab)) === null, 'the snippet ran for the second account');

    await page.bringToFront();
    await openSection(page, 'Forum');
    await page.locator(`[data-testid="forum-topic"][data-topic-id="${topicId}"]`).click();
    await page.locator('[data-testid="forum-reply"]').filter({ hasText: `soutien ${stamp}` }).waitFor({ timeout: T });
    await page.waitForTimeout(300);
    assert((await pwned(page)) === null, 'the snippet ran for the first account');
    await shot('66-forum-thread-a');
    await page.keyboard.press('Escape');
  }, { needs: needsGroup('forum_list_topics', 'forum_create_topic', 'forum_list_posts', 'forum_create_post') });

  await test('the first account creates an event; the second answers "Oui" in the calendar and the tab counts two', async () => {
    await page.bringToFront();
    await openSection(page, 'Événements');
    const events = page.locator('[data-testid="group-events"]');
    await events.getByText('Aucun événement à venir').waitFor({ timeout: T });
    await events.getByRole('button', { name: 'Créer' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouvel événement' });
    await dialog.waitFor({ timeout: T });
    await dialog.getByRole('button', { name: 'Créer' }).click();
    await dialog.getByText('Donne un titre.').waitFor({ timeout: T });
    await dialog.getByLabel('Titre', { exact: true }).fill(`Soirée LAN ${stamp}`);
    await dialog.getByRole('button', { name: 'Créer' }).click();
    await dialog.getByText('Choisis une date de début.').waitFor({ timeout: T });
    const day = new Date(Date.now() + 2 * 86400000);
    const local = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}T20:30`;
    await dialog.getByLabel('Début').fill(local);
    await dialog.getByLabel('Type').selectOption('tournament');
    await dialog.getByLabel('Lieu').fill('Salle des fêtes');
    await dialog.getByRole('button', { name: 'Créer' }).click();
    await toast(page, 'Événement créé').waitFor({ timeout: T });
    const card = events.locator('[data-testid="group-event"]').filter({ hasText: `Soirée LAN ${stamp}` });
    await card.getByText('1 confirmé').waitFor({ timeout: T });
    await card.getByText('20:30').waitFor({ timeout: T });
    const eventId = (await card.getAttribute('data-event-id')) ?? '';
    await shot('66-events-created');

    await tab.bringToFront();
    await leaveSettings(tab);
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="calendar"]');
    const hub = tab.locator('[data-testid="calendar-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.getByRole('tab', { name: /Événements/ }).click();
    const entry = hub.locator(`[data-testid="calendar-event"][data-event-id="ge-${eventId}"]`);
    await entry.waitFor({ timeout: T });
    await entry.getByRole('button', { name: 'RSVP Oui' }).click();
    await entry.getByText('2 confirmés').waitFor({ timeout: T });
    await shotOf(tab, '66-calendar-list');
    // The month shows it on its day; the day panel keeps the answer.
    await hub.getByRole('tab', { name: /Calendrier/ }).click();
    await hub.locator(`[data-day="${local.slice(0, 10)}"]`).click();
    await hub.locator('[data-testid="calendar-day"]').getByRole('button', { name: 'Oui', pressed: true }).waitFor({ timeout: T });
    await shotOf(tab, '66-calendar-month');
    await tab.keyboard.press('Escape');
    assert(sql(`SELECT status FROM group_event_responses WHERE event_id = ${eventId} AND user_id = ${userId(b)}`) === 'accepted', 'the answer is not stored');

    await page.bringToFront();
    await openSection(page, 'Événements');
    await page.locator(`[data-testid="group-event"][data-event-id="${eventId}"]`).getByText('2 confirmés').waitFor({ timeout: T });
    await shot('66-events-count');
  }, { needs: needsGroup('group_event_create', 'group_event_list', 'group_event_respond', 'events_calendar_aggregate') });

  await test('a third account applies to an offer from the preview; the first accepts and the third is a member', async () => {
    await page.bringToFront();
    await openSection(page, 'Recrutement');
    const recruit = page.locator('[data-testid="group-recruitment"]');
    await recruit.getByText('Aucune offre de recrutement').waitFor({ timeout: T });
    await recruit.getByRole('button', { name: 'Nouvelle offre' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouvelle offre de recrutement' });
    await dialog.getByRole('button', { name: 'Publier' }).click();
    await dialog.getByText('Un titre est requis').waitFor({ timeout: T });
    await dialog.getByLabel('Titre', { exact: true }).fill(`Capitaine ${stamp}`);
    await dialog.getByLabel('Rôle recherché').fill('Shotcaller');
    await dialog.getByRole('button', { name: 'Publier' }).click();
    await toast(page, 'Offre publiée').waitFor({ timeout: T });
    const offer = recruit.locator('[data-testid="recruit-offer"]').filter({ hasText: `Capitaine ${stamp}` });
    await offer.waitFor({ timeout: T });

    await register(c);
    await tab.bringToFront();
    await signInTab(c);
    const preview = await previewOf(tab);
    const open = preview.locator('[data-testid="recruit-offer"]').filter({ hasText: `Capitaine ${stamp}` });
    await open.getByRole('button', { name: 'Postuler' }).click();
    const apply = tab.getByRole('dialog', { name: `Postuler : Capitaine ${stamp}` });
    await apply.getByLabel('Message (facultatif)').fill('Dispo tous les soirs.');
    await apply.getByRole('button', { name: 'Envoyer' }).click();
    await toast(tab, 'Candidature envoyée').waitFor({ timeout: T });
    await open.getByText('Candidaté').waitFor({ timeout: T });
    await shotOf(tab, '66-recruit-applied');
    await tab.keyboard.press('Escape');

    await page.bringToFront();
    await openSection(page, 'Recrutement');
    await offer.getByRole('button', { name: '1 candidature' }).click();
    const application = offer.locator('[data-testid="recruit-application"]').filter({ hasText: 'Dispo tous les soirs.' });
    await application.waitFor({ timeout: T });
    await shot('66-recruit-applications');
    await application.getByRole('button', { name: 'Accepter' }).click();
    await toast(page, 'Candidat accepté').waitFor({ timeout: T });
    await application.waitFor({ state: 'detached', timeout: T });
    assert(sql(`SELECT COUNT(*) FROM group_members WHERE group_id = '${groupId}' AND user_id = ${userId(c)}`) === '1', 'the third account is not a member');
  }, { needs: needsGroup('group_recruit_offer_create', 'group_recruit_offers_list', 'group_recruit_apply', 'group_recruit_applications_list', 'group_recruit_application_decide') });

  if (tab) await tab.close().catch(() => undefined);
  second?.child.kill('SIGTERM');
  await page.bringToFront().catch(() => undefined);
}
