// Posts and the feed in the real shell: one account publishes a text post, a
// poll and an article through the composer; a second one likes, reacts,
// votes, comments and reposts; the author edits and deletes; a friends-only
// post stays hidden from that stranger; a story made by command plays in the
// rail, its picture answered by request interception.
import { budget, challengeFields, openClientAs, pageSession, registerByCommand, sqlRunner, waitUntil } from '../support.mjs';

// A 2×2 PNG, the story's picture.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');
const MEDIA = 'https://media.qu3nzo.test';

export default async function feed(h) {
  const { test, page, backend, hasCommand, assert, shot, T, account, signedIn, dbUrl, newAccount } = h;
  const ready = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await hasCommand('posts_create')) && (await hasCommand('posts_feed_for_you')) && (await hasCommand('stories_feed'));
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const other = { email: `e2e-f-${stamp}@qu3nzo.test`, pseudo: `e2ef_${stamp}`.slice(0, 20), password: `Motdepasse${stamp.slice(-3)}9F` };
  const words = { text: `Bonjour le fil ${stamp}`, poll: `Quelle carte ${stamp} ?`, article: `Chronique ${stamp}`, secret: `Réservé aux amis ${stamp}`, clip: `Clip ${stamp}` };
  let tokenA = null;
  let tokenB = null;
  const challenge = () => challengeFields(backend);
  const call = async (cmd, args) => {
    const r = await backend(cmd, args);
    assert(r.ok, `${cmd} refused: ${r.error}`);
    return r.value;
  };
  const { signIn, signOut } = pageSession(h);
  const openFeed = async () => {
    if (await page.locator('[data-testid="settings"]').count()) await page.getByRole('button', { name: 'Retour' }).click();
    await page.click('.qzn-bottomnav [data-tab="riror"]');
    await page.waitForSelector('[data-testid="feed"]', { timeout: T });
  };
  const card = (text) => page.locator('[data-testid="feed"] [data-testid="post-card"]').filter({ hasText: text }).first();
  const publish = async (type, fill) => {
    await page.click('[data-testid="feed-publish"]');
    const composer = page.locator('[data-testid="composer"]');
    await composer.waitFor({ timeout: T });
    await composer.locator(`[role="tab"][data-type="${type}"]`).click();
    await fill(composer);
    await composer.locator('[data-testid="composer-publish"]').click();
    await page.getByText('Post publié').first().waitFor({ timeout: T });
    await composer.waitFor({ state: 'detached', timeout: T });
  };

  await page.route(`${MEDIA}/**`, (route) => (route.request().url().endsWith('.png') ? route.fulfill({ status: 200, contentType: 'image/png', body: PNG }) : route.fulfill({ status: 404, body: '' })));

  await test('the author publishes a text post, a poll and an article from the composer', async () => {
    const login = await call('auth_login', { email: account.email, password: account.password, ...(await challenge()) });
    tokenA = login?.token ?? login?.session?.token;
    assert(tokenA, 'no token for the author');
    // A fresh account is held to three posts a day for its first two days, and
    // the earlier suites' quick actions may have left it a burst penalty.
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE email = '${account.email}'`);
    await openFeed();
    await publish('TEXT', async (c) => {
      await c.locator('[data-testid="composer-editor"]').click();
      await page.keyboard.type(`${words.text} #e2e`);
      await shot('60-composer-text');
    });
    await card(words.text).waitFor({ timeout: T });
    await publish('POLL', async (c) => {
      await c.getByLabel('Question du sondage').fill(words.poll);
      await c.getByLabel('Option A').fill('Dust');
      await c.getByLabel('Option B').fill('Mirage');
      await shot('61-composer-poll');
    });
    await card(words.poll).locator('[data-testid="post-poll"]').waitFor({ timeout: T });
    await publish('ARTICLE', async (c) => {
      await c.getByLabel("Titre de l'article").fill(words.article);
      await c.locator('[data-testid="composer-editor"]').click();
      await page.keyboard.type('Un long texte sur la saison. '.repeat(12));
    });
    await card(words.article).waitFor({ timeout: T });
    await shot('62-feed-author');
    // A friends-only post and a video, by command.
    await call('posts_create', { token: tokenA, content: words.secret, scope: 'world', visibility: 'friends' });
    await call('posts_create', { token: tokenA, content: words.clip, scope: 'world', mediaType: 'video', mediaUrl: `${MEDIA}/clip.mp4` });
    await call('stories_create', { token: tokenA, mediaType: 'image', mediaUrl: `${MEDIA}/story.png`, content: `Story ${stamp}` });
  }, { needs: ready });

  await test('a second account likes, reacts, votes, comments and reposts', async () => {
    const reg = await backend('auth_register', { email: other.email, pseudo: other.pseudo, password: other.password, ...(await challenge()) });
    assert(reg.ok, `registration refused: ${reg.error}`);
    tokenB = reg.value?.token ?? reg.value?.session?.token;
    sql(`UPDATE users SET quarantine_lifted_at = NOW() WHERE email = '${other.email}'`);
    const authorId = Number(sql(`SELECT id FROM users WHERE email = '${account.email}'`));
    await call('relations_follow', { token: tokenB, targetUserId: authorId });
    // The friends-only post, asked for by command before this account signs in
    // on the page (a new sign-in ends the session of the registration).
    const seen = await call('posts_by_author', { token: tokenB, targetUserId: authorId, limit: 50, offset: 0 });
    assert(Array.isArray(seen) && seen.some((p) => p.content?.includes(words.text)) && !seen.some((p) => p.content?.includes(words.secret)), 'posts_by_author shows the friends-only post to a stranger');
    const following = await call('posts_feed_following', { token: tokenB, limit: 50 });
    assert(following.some((p) => p.content?.includes(words.text)) && !following.some((p) => p.content?.includes(words.secret)), 'the following feed shows the friends-only post, or not the public one');
    await signOut();
    await signIn(other);
    await openFeed();
    const text = card(words.text);
    await text.waitFor({ timeout: T });
    // Reaction from the picker: the chip shows at once and stays after the answer.
    await text.getByRole('button', { name: 'Ajouter une réaction' }).click();
    await text.locator('[role="menuitem"][data-kind="fire"]').click();
    await text.locator('.qzn-reaction-chip.mine[data-kind="fire"]').waitFor({ timeout: T });
    // Vote.
    const poll = card(words.poll);
    await poll.locator('[data-option]').first().click();
    await poll.locator('[data-testid="post-poll"][data-voted="true"]').waitFor({ timeout: T });
    assert((await poll.locator('button.chosen').innerText()).includes('100 %'), 'the chosen option does not show 100 %');
    // Comment in the conversation.
    await text.locator('[data-action="comment"]').click();
    const viewer = page.locator('[data-testid="post-viewer"]');
    await viewer.waitFor({ timeout: T });
    await viewer.locator('[data-testid="comment-editor"]').click();
    await page.keyboard.type('Bien joué !');
    await viewer.locator('[data-testid="comment-send"]').click();
    await viewer.locator('[data-testid="comment"]').filter({ hasText: 'Bien joué !' }).waitFor({ timeout: T });
    await page.waitForFunction(() => !document.querySelector('[data-testid="comment"][data-comment-id^="-"]'), null, { timeout: T });
    await shot('63-conversation');
    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached', timeout: T });
    await text.locator('[data-action="comment"]').getByText('1').waitFor({ timeout: T });
    // Repost as it is.
    await text.locator('[data-action="repost"]').click();
    await page.locator('[data-testid="repost-dialog"]').getByRole('button', { name: 'Repost direct' }).click();
    await page.getByText('Repost publié').first().waitFor({ timeout: T });
    await page.locator('[data-testid="feed"] [data-testid="post-original"]').filter({ hasText: words.text }).first().waitFor({ timeout: T });
    // Like, from the reels.
    await page.click('[data-testid="feed"] [role="tab"][data-tab="reels"]');
    const reel = page.locator('[data-testid="reel"]').filter({ hasText: words.clip }).first();
    await reel.waitFor({ timeout: T });
    const postId = await reel.getAttribute('data-post-id');
    await reel.getByRole('button', { name: "J'aime" }).click();
    await reel.getByRole('button', { name: "Retirer le j'aime" }).waitFor({ timeout: T });
    await shot('64-reels');
    // The recommendations leave out what the reader already liked: the like is
    // read from the table rather than from the next refresh.
    await waitUntil(h, 'the like stored', () => sql(`SELECT COUNT(*) FROM post_likes WHERE post_id = ${Number(postId)}`) !== '0', T);
    assert(sql(`SELECT COUNT(*) FROM post_likes WHERE post_id = ${Number(postId)}`) === '1', 'the like was not stored once');
    assert(sql(`SELECT COUNT(*) FROM post_reactions WHERE kind = 'fire'`) !== '0', 'the reaction was not stored');
    await page.click('[data-testid="feed"] [role="tab"][data-tab="foryou"]');
  }, { needs: ready });

  await test('a friends-only post stays hidden from a stranger in the feed tabs', async () => {
    await page.waitForSelector('[data-testid="feed"][data-tab="foryou"] [data-testid="post-card"]', { timeout: T });
    assert((await card(words.secret).count()) === 0, 'the friends-only post shows in the stranger\'s feed');
    await page.click('[data-testid="feed"] [role="tab"][data-tab="following"]');
    await card(words.poll).waitFor({ timeout: T });
    assert((await card(words.secret).count()) === 0, 'the friends-only post shows in the stranger\'s following tab');
    await shot('65-following-stranger');
    await page.click('[data-testid="feed"] [role="tab"][data-tab="foryou"]');
  }, { needs: ready });

  await test('a story made by command plays in the rail', async () => {
    await page.reload();
    await signedIn();
    await openFeed();
    const bubble = page.locator('[data-testid="story-bubble"]').first();
    await bubble.waitFor({ timeout: T });
    await bubble.click();
    const story = page.locator('[data-testid="story-viewer"]');
    await story.waitFor({ timeout: T });
    await story.getByText(`Story ${stamp}`).waitFor({ timeout: T });
    await page.waitForFunction(() => {
      const img = document.querySelector('[data-testid="story-image"]');
      return img && img.complete && img.naturalWidth === 2;
    }, null, { timeout: T });
    await shot('66-story');
    // The only story ends after five seconds and closes the viewer.
    await story.waitFor({ state: 'detached', timeout: budget(12000) });
  }, { needs: ready });

  await test('the author sees the reaction, edits then deletes his post', async () => {
    await signOut();
    await signIn(account);
    await openFeed();
    const text = card(words.text);
    await text.locator('.qzn-reaction-chip[data-kind="fire"]').waitFor({ timeout: T });
    await text.getByRole('button', { name: 'Actions du post' }).click();
    await page.getByRole('menuitem', { name: 'Modifier' }).click();
    await text.getByLabel('Modifier le post').fill(`${words.text} (modifié)`);
    await text.locator('.qzn-post-edit').getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Post modifié').first().waitFor({ timeout: T });
    await card(`${words.text} (modifié)`).waitFor({ timeout: T });
    await shot('67-edited');
    page.once('dialog', (d) => d.accept());
    const edited = card(`${words.text} (modifié)`);
    await edited.getByRole('button', { name: 'Actions du post' }).click();
    await page.getByRole('menuitem', { name: 'Supprimer' }).click();
    await page.getByText('Post supprimé').first().waitFor({ timeout: T });
    await page.waitForFunction((t) => ![...document.querySelectorAll('[data-testid="feed-items"] > [data-testid="post-card"] [data-testid="post-text"]')].some((e) => e.textContent.includes(t)), `${words.text} (modifié)`, { timeout: T });
    const postId = sql(`SELECT COUNT(*) FROM posts WHERE content LIKE '%${stamp} (modifié)%'`);
    assert(postId === '0', 'the post is still stored');
    await shot('68-deleted');
  }, { needs: ready });

  await test('the following tab shows the newest post first across a month boundary', async () => {
    // Three posts of a followed author, dated by the database on either side
    // of the 1st: their day of the month alone would put the 30th on top.
    const reader = newAccount('fo');
    const author = newAccount('fp');
    const { token: readerToken } = await registerByCommand(h, sql, reader);
    const { token: authorToken, id: authorId } = await registerByCommand(h, sql, author);
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE id = ${authorId}`);
    await call('relations_follow', { token: readerToken, targetUserId: Number(authorId) });
    const made = [['Fin novembre', '2026-11-30 22:00:00'], ['Deux décembre', '2026-12-02 08:00:00'], ['Premier décembre', '2026-12-01 09:30:00']];
    for (const [words, at] of made) {
      await call('posts_create', { token: authorToken, content: `${words} ${stamp}`, scope: 'world' });
      const id = sql(`SELECT id FROM posts WHERE user_id = ${authorId} ORDER BY id DESC LIMIT 1`);
      sql(`UPDATE posts SET created_at = '${at}' WHERE id = ${id}`);
    }
    const tab = await openClientAs(h, reader, 'client-feed-order');
    try {
      await tab.click('.qzn-bottomnav [data-tab="riror"]');
      await tab.click('[data-testid="feed"] [role="tab"][data-tab="following"]');
      const texts = tab.locator('[data-testid="feed"][data-tab="following"] [data-testid="post-card"] [data-testid="post-text"]');
      const shown = async () => (await texts.allInnerTexts()).map((x) => x.replace(` ${stamp}`, '').trim()).filter((x) => made.some(([w]) => w === x));
      await waitUntil(h, 'the three posts in the following tab', async () => (await shown()).length === 3, T);
      const order = await shown();
      assert(JSON.stringify(order) === JSON.stringify(['Deux décembre', 'Premier décembre', 'Fin novembre']), `the following tab reads ${order.join(' > ')}`);
      await tab.screenshot({ path: `${h.artifacts}/69-feed-month-boundary.png` });
    } finally {
      await tab.close();
    }
  }, { needs: ready });

  await test('a feed that holds one item counts it in the singular, beside the posts it holds', async () => {
    // A new account whose only friend has posted nothing: its "Suivis" tab
    // holds the friend's card alone once the parties are filtered out.
    const lone = newAccount('fl');
    const friend = newAccount('fm');
    const { token: loneToken, id: loneId } = await registerByCommand(h, sql, lone);
    const { token: friendToken } = await registerByCommand(h, sql, friend);
    await call('friend_send_request', { token: friendToken, targetUserId: loneId });
    await call('friend_accept', { token: loneToken, peerUserId: sql(`SELECT id FROM users WHERE email = '${friend.email}'`) });
    const tab = await openClientAs(h, lone, 'client-feed-lone');
    try {
      await tab.click('.qzn-bottomnav [data-tab="riror"]');
      await tab.click('[data-testid="feed"] [role="tab"][data-tab="following"]');
      await tab.click('[data-testid="feed"] [data-filter="parties"]');
      const feedOf = tab.locator('[data-testid="feed"][data-tab="following"]');
      await feedOf.locator('[data-testid="feed-items"] > *').first().waitFor({ timeout: T });
      await feedOf.locator('[data-testid="pager"] .qzn-pager-total').filter({ hasText: /^1 élément$/ }).waitFor({ timeout: T });
      await feedOf.getByText('0 publication(s) dans ce flux').waitFor({ timeout: T });
      assert((await feedOf.locator('[data-testid="feed-items"] > *').count()) === 1, 'the feed holds more than the one card');
      await tab.screenshot({ path: `${h.artifacts}/69-feed-one-item.png` });
    } finally {
      await tab.close();
    }
  }, { needs: ready });
}
