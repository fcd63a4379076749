// The first hour's screens in English, Arabic and Japanese, and the dates in
// French, with two accounts on one database: A owns a group described in
// French, with a forum topic and a party of its own, published a post that B
// commented; B, a friend online, wrote to A. The friends row's presence and the conversation's day separator come
// in the interface language, as the Applications grid's names; a post and
// its comment are dated in the interface's own form (not the database's
// English "30 Dec 2026, 09:58"); in Arabic the French texts users wrote keep
// their punctuation at their end (a forum topic's title over its thread and a
// party's over its screen too); in Japanese the group's tabs and the
// bottom bar's round button keep their labels on one line; the group's
// activity line keeps a space between what happened and when. A refusal of
// the back end (a wrong current password) reads in English too.
import { join } from 'node:path';
import { budget, callerWith, closeToasts, openClientAs, openSettingsSection, pickLanguageInSettings, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

// What each language reads: the friends row of an online friend, the
// conversation's separator for today, the leagues entry of Applications and
// the group's activity line for a join (with the time after it).
const EXPECTED = {
  en: { online: 'Online', today: 'Today', leagues: 'Leagues', joined: /joined the group (just now|\d+ min ago)/ },
  ar: { online: 'متصل', today: 'اليوم', leagues: 'الدوريات', joined: /انضم إلى المجموعة \S/ },
  ja: { online: 'オンライン', today: '今日', leagues: 'リーグ', joined: /がグループに参加しました (たった今|\d+分前)/ },
};

// Texts the two users wrote, each ending with its own punctuation.
const WRITTEN = {
  message: 'Salut Nova ! Prête pour vendredi ?',
  description: 'Soirées CS2 à Lille.',
  post: 'Qui joue ce soir ?',
  comment: 'Moi ! J’arrive.',
  topic: 'Qui vient vendredi ?',
  party: 'Soirée CS2 !',
};

export default async function firstHourLanguages(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('p99ra');
  const b = newAccount('p99rb');
  const groupName = `Lille Crew ${stamp}`;
  const tabs = {};
  const state = {};
  const test = testWithShots(h, '99r-languages', () => tabs);
  const shot = (p, name) => p.screenshot({ path: join(artifacts, `99r-${name}.png`) });

  const pickLanguage = (p, code) => pickLanguageInSettings(h, p, code);
  const openFriends = async (p) => {
    await closeToasts(p);
    await p.click('nav [data-tab="amis"]');
    await p.waitForSelector('[data-testid="friends-scope"]', { timeout: T });
  };
  const friendRow = (p) => p.locator(`[data-testid="friend-row"][data-user-id="${state.ids.b}"]`);
  const pane = (p) => p.locator(`[data-testid="conversation-pane"][data-user-id="${state.ids.b}"]`);
  const groupPage = (p) => p.locator(`[data-testid="group-page"][data-group-id="${state.groupId}"]`);
  const openGroup = async (p) => {
    await closeToasts(p);
    await p.click('nav [data-tab="groupes"]');
    await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
    await p.locator('[data-testid="groups-list"] [role="tab"][data-value="mine"]').click();
    await p.locator(`[data-testid="group-row"][data-group-id="${state.groupId}"]`).click();
    await groupPage(p).waitFor({ timeout: T });
    await groupPage(p).locator('[role="tab"][data-value="home"]').first().click();
  };
  const openFeedPost = async (p) => {
    await closeToasts(p);
    await p.click('.qzn-bottomnav [data-tab="riror"]');
    const card = p.locator('[data-testid="feed"] [data-testid="post-card"]').filter({ hasText: WRITTEN.post }).first();
    await card.waitFor({ timeout: T });
    return card;
  };
  const openComments = async (p, card) => {
    await card.locator('[data-action="comment"]').click();
    const viewer = p.locator('[data-testid="post-viewer"]');
    await viewer.locator('[data-testid="comment"]').filter({ hasText: WRITTEN.comment }).waitFor({ timeout: T });
    return viewer;
  };
  const closeDialogs = async (p) => {
    for (let i = 0; i < 3 && (await p.locator('[role="dialog"]').count()) > 0; i++) await p.keyboard.press('Escape');
  };
  // B stays online while A looks: his heartbeat, as his client would send it.
  const keepOnline = () => h.backend('presence_heartbeat', { token: state.tokens.b });

  /** Where the first and the last character of `text` stand on the screen,
   *  inside `root`: in reading order a left-to-right text ends on the right. */
  const ends = (p, root, text) =>
    p.locator(root).first().evaluate((el, wanted) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const at = n.data.indexOf(wanted);
        if (at < 0 || !n.parentElement?.checkVisibility()) continue;
        const box = (i) => {
          const r = document.createRange();
          r.setStart(n, i);
          r.setEnd(n, i + 1);
          return r.getBoundingClientRect();
        };
        const first = box(at);
        const last = box(at + wanted.length - 1);
        return { first: first.left, last: last.left, oneLine: Math.abs(first.top - last.top) < 4 };
      }
      return null;
    }, text);

  await test('A and B, friends, with a message, a described group, a post and its comment', async () => {
    state.tokens = {};
    state.ids = {};
    for (const [key, who] of [['a', a], ['b', b]]) ({ token: state.tokens[key], id: state.ids[key] } = await registerByCommand(h, sql, who));
    const as = callerWith(h, state.tokens);
    await as('b', 'friend_send_request', { targetUserId: state.ids.a });
    await as('a', 'friend_accept', { peerUserId: state.ids.b });
    await as('b', 'dm_send', { recipientId: Number(state.ids.a), content: WRITTEN.message });
    await as('a', 'group_create', { name: groupName, description: WRITTEN.description, icon: null, country: 'FR', city: 'Lille' });
    state.groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await as('a', 'posts_create', { content: WRITTEN.post, scope: 'world' });
    state.postId = sql(`SELECT id FROM posts WHERE user_id = ${state.ids.a} ORDER BY id DESC LIMIT 1`);
    await as('b', 'posts_comment_create', { postId: Number(state.postId), parentCommentId: null, content: WRITTEN.comment, mediaUrl: null, mediaType: null });
    const topic = await as('a', 'forum_create_topic', { groupId: state.groupId, category: 'general', title: WRITTEN.topic, body: '<p>On joue à 21 h.</p>' });
    state.topicId = String(topic?.topic?.id ?? '');
    await as('a', 'group_party_create', { groupId: state.groupId, partyType: 'share', title: WRITTEN.party, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
    [state.partyId, state.partyCode] = sql(`SELECT id, public_code FROM group_parties WHERE group_id = '${state.groupId}'`).split('\t');
    await keepOnline();
    tabs.a = await openClientAs(h, a, 'client-p99ra');
  });

  // The group's activity lines as read, without the isolates around user texts.
  const activityLines = async (p) => {
    const lines = groupPage(p).locator('.qzn-gp-activity li');
    await lines.first().waitFor({ timeout: T });
    return (await lines.allInnerTexts()).map((l) => l.replace(/[\u2066-\u2069]/g, '').replace(/\s+/g, ' ').trim());
  };

  const ready = async () => !!(tabs.a && state.groupId && state.postId && state.topicId && state.partyId);

  await test('in French, the post and its comment are dated the way the interface writes dates', async () => {
    const p = tabs.a;
    // The times as the database keeps them, and as French writes them in this page.
    const postAt = Number(sql(`SELECT UNIX_TIMESTAMP(created_at) FROM posts WHERE id = ${state.postId}`)) * 1000;
    const commentAt = Number(sql(`SELECT UNIX_TIMESTAMP(created_at) FROM post_comments WHERE post_id = ${state.postId}`)) * 1000;
    const french = (ms) => p.evaluate((at) => new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(at), ms);
    const card = await openFeedPost(p);
    const posted = (await card.locator('time').first().innerText()).trim();
    assert(!/^\d{2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2}$/.test(posted), `the post is dated in the database's form: ${posted}`);
    assert(posted === (await french(postAt)), `the post is dated "${posted}", not "${await french(postAt)}"`);
    const viewer = await openComments(p, card);
    const commented = (await viewer.locator('[data-testid="comment"] time').first().innerText()).trim();
    assert(commented === (await french(commentAt)), `the comment is dated "${commented}", not "${await french(commentAt)}"`);
    await shot(p, 'fr-post-dates');
    await closeDialogs(p);
  }, { needs: ready });

  for (const [code, want] of Object.entries(EXPECTED)) {
    await test(`in ${code}, the friends row, the conversation's day, Applications and the group's activity line read the language`, async () => {
      const p = tabs.a;
      await pickLanguage(p, code);
      await openFriends(p);
      // The presence poll runs every 15 s: B's heartbeat shows him online.
      await waitUntil(h, `${code}: B online in A's list`, async () => {
        await keepOnline();
        return (await friendRow(p).getAttribute('data-presence').catch(() => null)) === 'online';
      }, 3 * T);
      const presence = (await friendRow(p).locator('[data-testid="friend-presence"]').innerText()).trim();
      assert(presence === want.online, `${code}: the friends row reads "${presence}"`);
      await friendRow(p).click();
      const day = pane(p).locator('.qzn-dm-day').first();
      await day.waitFor({ timeout: T });
      assert((await day.innerText()).trim() === want.today, `${code}: the day separator reads "${await day.innerText()}"`);
      await shot(p, `${code}-friends`);

      await closeToasts(p);
      await p.click('[data-testid="scope-trigger"]');
      await p.click('[role="option"][data-scope="apps"]');
      const leagues = p.locator('[data-testid="apps-scope"] [data-app="leagues"] strong');
      await leagues.waitFor({ timeout: T });
      assert((await leagues.innerText()).trim() === want.leagues, `${code}: Applications names "${await leagues.innerText()}"`);
      await shot(p, `${code}-apps`);
      await p.click('[data-testid="scope-trigger"]');
      await p.click('[role="option"][data-scope="globe"]');

      await openGroup(p);
      // The topic opened a second later lists above the join: read every line.
      const read = await activityLines(p);
      assert(read.some((l) => want.joined.test(l)), `${code}: the activity lines read ${JSON.stringify(read)}`);
      await shot(p, `${code}-group`);
    }, { needs: ready });
  }

  await test('in English, the back end\'s refusal of a wrong current password reads in English', async () => {
    const p = tabs.a;
    await pickLanguage(p, 'en');
    await openSettingsSection(h, p, 'privacy', 'settings-section-privacy');
    const form = p.locator('[data-testid="security-password"]');
    await form.scrollIntoViewIfNeeded();
    await p.fill('#security-current-password', `pas-le-bon-${stamp}`);
    await p.fill('#security-new-password', `Nouveau-${stamp}-42`);
    await p.fill('#security-confirm-password', `Nouveau-${stamp}-42`);
    await p.click('[data-testid="security-password-submit"]');
    const refusal = p.locator('.qzn-toast').filter({ hasText: 'Current password incorrect' }).first();
    await refusal.waitFor({ timeout: T });
    const shown = (await refusal.innerText()).replace(/\s+/g, ' ');
    assert(!shown.includes('Mot de passe actuel incorrect'), `the refusal reads "${shown}"`);
    await shot(p, 'en-refusal');
    await closeToasts(p);
    await p.locator('.qzn-backbar button').first().click();
    await p.locator('[data-testid="settings"]').waitFor({ state: 'detached', timeout: T });
  }, { needs: ready });

  await test('in French too, the activity line keeps a space before its time', async () => {
    const p = tabs.a;
    await pickLanguage(p, 'fr');
    await openGroup(p);
    const read = await activityLines(p);
    assert(read.some((l) => /a rejoint le groupe (à l’instant|il y a)/.test(l)), `the activity lines read ${JSON.stringify(read)}`);
  }, { needs: ready });

  await test('in Arabic, the French texts users wrote keep their punctuation at their end', async () => {
    const p = tabs.a;
    await pickLanguage(p, 'ar');
    assert((await p.getAttribute('html', 'dir')) === 'rtl', 'Arabic is not right to left');
    const places = [];
    await openFriends(p);
    places.push(['the friends row', `[data-testid="friend-row"][data-user-id="${state.ids.b}"]`, WRITTEN.message]);
    await friendRow(p).locator('.qzn-friend-last').waitFor({ timeout: T });
    await friendRow(p).click();
    await pane(p).locator('[data-testid="dm-message"]').first().waitFor({ timeout: T });
    places.push(['the conversation', `[data-testid="conversation-pane"][data-user-id="${state.ids.b}"] [data-testid="dm-messages"]`, WRITTEN.message]);
    for (const [what, root, text] of places.splice(0)) {
      const at = await ends(p, root, text);
      assert(at && at.oneLine && at.last > at.first, `${what}: "${text}" is laid out right to left (${JSON.stringify(at)})`);
    }
    await shot(p, 'ar-friends');

    await openGroup(p);
    const hero = `[data-testid="group-page"][data-group-id="${state.groupId}"] .qzn-gp-section`;
    await p.locator(hero).getByText(WRITTEN.description).first().waitFor({ timeout: T });
    let at = await ends(p, hero, WRITTEN.description);
    assert(at && at.oneLine && at.last > at.first, `the group's home: "${WRITTEN.description}" is laid out right to left (${JSON.stringify(at)})`);
    await groupPage(p).locator('[role="tab"][data-value="about"]').first().click();
    const about = '[data-testid="gp-about"]';
    await p.locator(about).getByText(WRITTEN.description).waitFor({ timeout: T });
    at = await ends(p, about, WRITTEN.description);
    assert(at && at.oneLine && at.last > at.first, `the group's about tab: "${WRITTEN.description}" is laid out right to left (${JSON.stringify(at)})`);
    await shot(p, 'ar-group');

    const card = await openFeedPost(p);
    at = await ends(p, '[data-testid="feed"]', WRITTEN.post);
    assert(at && at.oneLine && at.last > at.first, `the feed: "${WRITTEN.post}" is laid out right to left (${JSON.stringify(at)})`);
    await openComments(p, card);
    at = await ends(p, '[data-testid="post-viewer"] [data-testid="comments"]', WRITTEN.comment);
    assert(at && at.oneLine && at.last > at.first, `the comments: "${WRITTEN.comment}" is laid out right to left (${JSON.stringify(at)})`);
    await shot(p, 'ar-comments');
    await closeDialogs(p);

    await openGroup(p);
    await groupPage(p).locator('[role="tab"][data-value="forum"]').first().click();
    const topicRow = `[data-testid="group-page"][data-group-id="${state.groupId}"] [data-testid="forum-topic"][data-topic-id="${state.topicId}"]`;
    await p.locator(topicRow).waitFor({ timeout: T });
    at = await ends(p, topicRow, WRITTEN.topic);
    assert(at && at.oneLine && at.last > at.first, `the forum's list: "${WRITTEN.topic}" is laid out right to left (${JSON.stringify(at)})`);
    await p.locator(topicRow).click();
    await p.locator('[data-testid="forum-thread"]').waitFor({ timeout: T });
    at = await ends(p, '[role="dialog"] > header h2', WRITTEN.topic);
    assert(at && at.oneLine && at.last > at.first, `the thread's heading: "${WRITTEN.topic}" is laid out right to left (${JSON.stringify(at)})`);
    await shot(p, 'ar-forum');
    await closeDialogs(p);

    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="servers"]');
    const parties = p.locator('[data-testid="parties-pane"]:not([hidden])');
    await parties.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
    await parties.locator('[data-testid="parties-search"]').fill(state.partyCode.toLowerCase());
    const partyRow = `[data-testid="parties-pane"]:not([hidden]) [data-testid="party-row"][data-party-id="${state.partyId}"]`;
    await p.locator(partyRow).waitFor({ timeout: budget(6000) + T });
    at = await ends(p, partyRow, WRITTEN.party);
    assert(at && at.oneLine && at.last > at.first, `the parties' list: "${WRITTEN.party}" is laid out right to left (${JSON.stringify(at)})`);
    await p.locator(partyRow).click();
    const partyTitle = `[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${state.partyId}"] [data-testid="party-title"]`;
    await p.locator(partyTitle).waitFor({ timeout: T });
    at = await ends(p, partyTitle, WRITTEN.party);
    assert(at && at.oneLine && at.last > at.first, `the party's heading: "${WRITTEN.party}" is laid out right to left (${JSON.stringify(at)})`);
    await shot(p, 'ar-party');
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="globe"]');
  }, { needs: ready });

  await test('in Japanese, the group tabs and the bottom bar\'s round button keep their labels on one line', async () => {
    const p = tabs.a;
    await pickLanguage(p, 'ja');
    await openGroup(p);
    const lines = (selector) =>
      p.locator(selector).evaluateAll((els) =>
        els.map((el) => {
          const label = el.querySelector('span') ?? el;
          const style = getComputedStyle(label);
          const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.3;
          return { text: el.textContent.trim(), lines: Math.round(label.getBoundingClientRect().height / line) };
        }),
      );
    const tabsOf = [
      ['the group sections', `[data-testid="group-page"][data-group-id="${state.groupId}"] [role="tablist"] [role="tab"]`],
      ['the group lists', '[data-testid="groups-list"] [role="tablist"] [role="tab"]'],
    ];
    for (const [what, selector] of tabsOf) {
      const found = await lines(selector);
      assert(found.length >= 3, `${what}: no tabs found`);
      const broken = found.filter((x) => x.lines > 1);
      assert(broken.length === 0, `${what}: labels on several lines: ${broken.map((x) => `${x.text} (${x.lines})`).join(', ')}`);
    }
    const [create] = await lines('.qzn-bottomnav button.primary');
    assert(create?.lines === 1, `the bottom bar's round button writes "${create?.text}" on ${create?.lines} lines`);
    await shot(p, 'ja-group');
    await pickLanguage(p, 'fr');
  }, { needs: ready });

  await test('the languages suite closes its tab', async () => {
    await tabs.a?.close().catch(() => undefined);
    tabs.a = null;
    await h.page.bringToFront();
  });
}
