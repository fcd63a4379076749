// What a tab meets when what it talks to goes away and comes back, on a
// client of its own: a client restarted under it (the address it prints,
// opened in the same tab, changes only the key) carries on with the session
// it restored, or sends the tab back to the sign-in form with one sentence;
// two tabs of one client signed in: signing out in one sends the other to the
// sign-in form with one sentence at its next poll, its header and bottom bar
// gone, and signing in as another account there has the other say once which
// account it now shows;
// a database lost and back: the screens say the database's sentence alone
// (no statement, no list name), none claims that a list is empty or that a
// counter is 0 (the friends he has stay listed, a search says it could not
// run, a conversation says its messages could not be read, the party type
// chips count nothing), and those that failed meanwhile (the friends
// lists, the groups list, the globe's cities, the feed, the calendar, the own
// profile with its counters and sections, the search palette, a conversation,
// a group's parties and servers, the list of all parties and a party opened
// meanwhile) show their content again on their next poll, without the
// user reloading them, and the failure they showed goes away.
import { budget, callerWith, closeToasts, databaseRelay, freePort, openClientAs, openTabAt, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

// The database's own sentences when its server is down or silent.
const DATABASE_LOST = [
  'Connexion base de données : serveur injoignable, réessaie dans un instant.',
  "Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant.",
];
// What must never reach a user's eyes: list keys, statements and step names.
const INTERNAL = /friends:|requests-(in|out)|friend_requests|friends_list|SELECT|INSERT|hydrate/;
// What an empty list or a zero count says: never the answer to a read that failed.
const EMPTY_CLAIMS = /Pas encore d.amis|Aucun utilisateur trouvé|Aucune partie active|\b0 actives?\b|0 \/ 0 en ligne|Aucun résultat pour|Début de votre conversation|Sois le premier/;
// A screen that failed while the database was away shows its content again
// on its next poll (the messages poll, every 5 s; the feed's, every 6 s) once
// the database answers, with room for the pool to find it again.
const BACK_MS = 12000;

export default async function clientAndDatabaseBack(h) {
  const { hasCommand, assert, T, newAccount, artifacts, dbUrl, page } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('rba');
  const b = newAccount('rbb');
  const groupName = `Retour ${stamp}`;
  const post = `Ce soir LAN ${stamp}`;
  const dmLine = `On lance à 21 h ${stamp}`;
  const serverId = `rust-${stamp}`;
  const COMMANDS = ['friend_send_request', 'friend_accept', 'group_create', 'group_game_add', 'posts_create', 'group_party_create', 'auth_load_session', 'profile_save', 'dm_send', 'universal_search'];
  const tokens = {};
  const ids = {};
  let groupId = '';
  let partyId = '';
  let partyCode = '';
  let tab = null;
  const ready = async () => (await Promise.all(COMMANDS.map(hasCommand))).every(Boolean);
  const test = testWithShots(h, 'back', () => ({ a: tab }));
  const shot = (name) => tab.screenshot({ path: `${artifacts}/${name}.png` });
  const call = callerWith(h, tokens);
  const friendRow = () => tab.locator(`[data-testid="friend-row"][data-user-id="${ids.b}"]`);
  const groupRow = () => tab.locator(`[data-testid="groups-pane"]:not([hidden]) [data-testid="group-row"][data-group-id="${groupId}"]`);
  /** The page's whole text: nothing in it says the session expired or shows an internal name. */
  const assertNoInternals = async (where) => {
    const text = await tab.locator('body').innerText();
    assert(!text.includes('Session expirée'), `${where}: the page says the session expired`);
    assert(!INTERNAL.test(text), `${where}: an internal name shows: "${text.match(INTERNAL)?.[0]}"`);
  };
  /** Nothing in `where` claims that a list is empty or counts 0 of it. */
  const assertNoneClaimed = async (where, what) => {
    const text = (await where.innerText()).replace(/\s+/g, ' ');
    const claim = text.match(EMPTY_CLAIMS);
    assert(!claim, `${what}: "${claim?.[0]}" shows`);
  };
  /** The tab is back on the sign-in form, with `sentence` as its one toast
   *  and nothing of the signed-in screens (header, bottom bar) left; signing
   *  in again there works as on any sign-in form. */
  const backOnSignIn = async (sentence, where, name, within) => {
    await tab.locator('[data-testid="login-form"]').waitFor({ timeout: within });
    await tab.locator('.qzn-toast').filter({ hasText: sentence }).waitFor({ timeout: T });
    assert((await tab.locator('.qzn-toast').count()) === 1, `more than one sentence: ${await tab.locator('.qzn-toast').allInnerTexts()}`);
    assert((await tab.locator('[data-testid="main-layout"], [data-testid="user-menu"], nav [data-tab="amis"]').count()) === 0, `${where}: the signed-in header or bottom bar still shows`);
    await assertNoInternals(where);
    await shot(name);
    await closeToasts(tab);
    await tab.fill('#login-email', a.email);
    await tab.fill('#login-password', a.password);
    await tab.click('[data-testid="login-form"] button[type="submit"]');
    await tab.waitForSelector('[data-testid="main-layout"]', { timeout: T });
  };
  const scope = async (id) => {
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click(`[role="option"][data-scope="${id}"]`);
  };

  await test('a user of Lyon with a friend, a group and a post', async () => {
    for (const [key, who] of [['a', a], ['b', b]]) {
      const r = await registerByCommand(h, sql, who);
      tokens[key] = r.token;
      ids[key] = r.id;
    }
    sql(`UPDATE users SET quarantine_lifted_at = NOW(), burst_penalty_until = NULL WHERE id IN (${ids.a}, ${ids.b})`);
    await call('b', 'friend_send_request', { targetUserId: ids.a });
    await call('a', 'friend_accept', { peerUserId: ids.b });
    await call('a', 'group_create', { name: groupName, description: null, icon: null, country: 'FR', city: 'Lille' });
    groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
    await call('a', 'group_game_add', { groupId, game: 'rust', serverId, displayName: 'Rust' });
    await call('a', 'posts_create', { content: post, scope: 'world' });
    await call('b', 'dm_send', { recipientId: Number(ids.a), content: dmLine });
    // A city of his own: the globe lists it, whatever ran before.
    await call('a', 'profile_save', { data: { bio: null, country: 'France', city: 'Lyon', country_code: 'FR', nickname: null, username_style: null } });
    await call('a', 'group_party_create', { groupId, partyType: 'community', title: `Retour ${stamp.slice(-4)}`, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
    [partyId, partyCode] = sql(`SELECT id, public_code FROM group_parties WHERE title = 'Retour ${stamp.slice(-4)}'`).split('\t');
  }, { needs: ready });

  /** A tab signed in as `a` on a client of its own, which restarts under it:
   *  `before` runs on the tab first, `meanwhile` while the client is stopped,
   *  and `then` once the tab has opened the address the new client prints
   *  (only its key changes: the page does not reload). */
  const acrossRestart = async (label, { before, meanwhile }, then) => {
    // The client keeps its port across the restart, as on a desktop.
    const env = { QZN_BRIDGE_PORT: String(await freePort()) };
    let client = await h.startClient(env, `client-${label}`);
    try {
      tab = await openTabAt(h, client.url, a, label);
      await tab.evaluate(() => { window.__sameDocument = true; });
      await before();
      await client.stop();
      await meanwhile();
      client = await h.startClient(env, `client-${label}`);
      await tab.goto(client.url);
      await then();
      assert(await tab.evaluate(() => window.__sameDocument === true), 'the page reloaded');
    } finally {
      await tab?.close().catch(() => undefined);
      tab = null;
      await client.stop();
    }
  };

  await test('after the client restarts, the tab taking its new key carries on with the session it restored: the lists load, none says the session expired', async () => {
    const before = async () => {
      await tab.click('nav [data-tab="amis"]');
      await friendRow().waitFor({ timeout: T });
    };
    const meanwhile = () => tab.locator('[data-testid="client-unreachable"]').waitFor({ timeout: T });
    await acrossRestart('rba', { before, meanwhile }, async () => {
      await tab.locator('[data-testid="client-unreachable"]').waitFor({ state: 'detached', timeout: T });
      assert((await tab.getAttribute('[data-testid="user-menu"]', 'data-user-id')) === ids.a, 'the header shows another user');
      // The groups list loads for the first time after the restart, with the page's session.
      await tab.click('nav [data-tab="groupes"]');
      await groupRow().waitFor({ timeout: T });
      await tab.click('nav [data-tab="amis"]');
      await tab.click('[data-testid="friends-refresh"]');
      await tab.locator('[data-testid="friends-refresh"]:not([disabled])').waitFor({ timeout: T });
      await friendRow().waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="friends-hydration-errors"]').count()) === 0, `the lists failed: ${await tab.locator('[data-testid="friends-hydration-errors"]').innerText().catch(() => '')}`);
      await assertNoInternals('after the restart');
      await shot('99r-restart-kept');
    });
  }, { needs: async () => !!groupId && (await ready()) });

  await test('a client restarted without the session sends the tab back to the sign-in form with one sentence, in the language of the page', async () => {
    const before = async () => {
      await tab.keyboard.press('Control+Comma');
      await tab.click('[data-section="appearance"]');
      await tab.selectOption('[data-testid="settings-language"]', 'en');
      await tab.locator('.qzn-backbar button').first().click();
    };
    // The session ended meanwhile (signed out elsewhere): the new client restores none.
    const meanwhile = async () => sql(`DELETE FROM app_sessions WHERE user_id = ${ids.a}`);
    await acrossRestart('rba2', { before, meanwhile }, async () => {
      await backOnSignIn('The Qu3nzo client restarted without your session: sign in again.', 'back on the sign-in form', '99r-restart-lost', T);
    });
  }, { needs: async () => !!groupId && (await ready()) });

  /** Two tabs of one client, both signed in as `a` (the first with the
   *  friends screen shown): the second signs out, `then` runs with it, and
   *  `run` once the first is in front again. */
  const twoTabs = async (label, then, run) => {
    const client = await h.startClient({}, `client-${label}`);
    let other = null;
    try {
      tab = await openTabAt(h, client.url, a, label);
      await tab.click('nav [data-tab="amis"]');
      await friendRow().waitFor({ timeout: T });
      // The second tab takes the session the client keeps.
      other = await h.page.context().newPage();
      other.on('pageerror', (e) => h.pageErrors.push(`[${label}2] ${e}`));
      await other.goto(client.url);
      await other.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      assert((await other.getAttribute('[data-testid="user-menu"]', 'data-user-id')) === ids.a, 'the second tab shows another user');
      await closeToasts(other);
      // The first tab's scripts are held meanwhile, as a tab asleep in the
      // background: a poll of its own between the sign-out and what `then`
      // does would rightly meet the session ended, whatever `then` does
      // next. They carry on once the other tab is done.
      const cdp = await tab.context().newCDPSession(tab);
      await cdp.send('Debugger.enable');
      await cdp.send('Debugger.pause');
      try {
        await other.click('[data-testid="user-menu"]');
        await other.click('[data-testid="logout"]');
        await other.waitForSelector('[data-testid="login-form"]', { timeout: T });
        // The tab that signed out said nothing of a session ended elsewhere.
        assert((await other.locator('.qzn-toast').filter({ hasText: 'Ta session a pris fin' }).count()) === 0, 'the tab that signed out says its session ended');
        await then(other);
      } finally {
        await cdp.send('Debugger.resume').catch(() => undefined);
        await cdp.detach().catch(() => undefined);
      }
      await tab.bringToFront();
      await run();
    } finally {
      await other?.close().catch(() => undefined);
      await tab?.close().catch(() => undefined);
      tab = null;
      await client.stop();
      await page.bringToFront();
    }
  };

  await test('two tabs of one client: signing out in one sends the other to the sign-in form with one sentence at its next poll', async () => {
    await twoTabs('rbtabs', async () => undefined, async () => {
      // Its next poll (the nudges', every 5 s) learns that the session ended.
      await backOnSignIn('Ta session a pris fin : reconnecte-toi.', 'the tab signed out elsewhere', '99r-tab-signed-out-elsewhere', budget(20000));
    });
  }, { needs: ready });

  await test('two tabs of one client: signing in as another account in one, the other says once which account it now shows, and shows it', async () => {
    const signInAsB = async (other) => {
      await other.fill('#login-email', b.email);
      await other.fill('#login-password', b.password);
      await other.click('[data-testid="login-form"] button[type="submit"]');
      await other.waitForSelector('[data-testid="main-layout"]', { timeout: T });
    };
    await twoTabs('rbswitch', signInAsB, async () => {
      // Its next poll meets the session signed out, and the client now holds b's.
      const said = tab.locator('.qzn-toast').filter({ hasText: 'Le client Qu3nzo a maintenant la session de' });
      await said.waitFor({ timeout: budget(20000) });
      await tab.locator(`[data-testid="user-menu"][data-user-id="${ids.b}"]`).waitFor({ timeout: T });
      const text = (await said.innerText()).replace(/\s+/g, ' ');
      assert(text.includes(b.pseudo), `the tab says "${text}", not b's name`);
      assert((await tab.locator('.qzn-toast').count()) === 1, `more than one sentence: ${await tab.locator('.qzn-toast').allInnerTexts()}`);
      await assertNoInternals('the tab now showing another account');
      await shot('99r-tab-switched-account');
      // Said once: the polls that follow, as b, say nothing more.
      await closeToasts(tab);
      await tab.click('nav [data-tab="groupes"]');
      await tab.click('nav [data-tab="amis"]');
      await tab.locator(`[data-testid="friend-row"][data-user-id="${ids.a}"]`).waitFor({ timeout: budget(12000) });
      assert((await said.count()) === 0, 'the tab said it again');
    });
  }, { needs: ready });

  await test('with the database lost, the screens say its sentence alone; once it is back, the friends lists, the groups list, the cities of the globe, the feed, the calendar, the own profile, the list of all parties and a party show again on their next poll', async () => {
    const relay = await databaseRelay(dbUrl);
    try {
      tab = await openClientAs(h, a, 'client-rbdb', { QZN_DB_URL: relay.url });
      // The lists loaded before the database goes away.
      await tab.click('nav [data-tab="amis"]');
      await friendRow().waitFor({ timeout: T });

      relay.cut();
      // The groups list shows for the first time while the database is away.
      await tab.click('nav [data-tab="groupes"]');
      const groupsFailed = tab.locator('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"] .qzn-empty');
      await groupsFailed.getByText('Impossible de charger').waitFor({ timeout: budget(20000) });
      const groupsText = (await groupsFailed.innerText()).replace(/\s+/g, ' ').trim();
      assert(DATABASE_LOST.some((s) => groupsText === `Impossible de charger ${s}`), `the groups list says "${groupsText}"`);
      await tab.click('nav [data-tab="amis"]');
      const banner = tab.locator('[data-testid="friends-hydration-errors"]');
      await banner.waitFor({ timeout: budget(20000) });
      const lines = await banner.locator('small').allInnerTexts();
      assert(lines.length === 1 && DATABASE_LOST.includes(lines[0]), `the friends lists say ${JSON.stringify(lines)}`);
      await assertNoInternals('the friends screen without its database');
      // The friend read before stays listed under the banner: nothing says he has none.
      await friendRow().waitFor({ timeout: T });
      await assertNoneClaimed(tab.locator('[data-testid="friends-scope"]'), 'the friends screen without its database');
      // A search that could not run says why, never that nobody matches.
      await tab.click('[data-testid="add-friend"]');
      await tab.fill('[data-testid="add-friend-input"]', b.pseudo.slice(0, 6));
      const searchFailed = tab.locator('[data-testid="add-friend-error"]');
      await searchFailed.waitFor({ timeout: budget(20000) });
      assert(DATABASE_LOST.includes(await searchFailed.innerText()), `the friend search says "${await searchFailed.innerText()}"`);
      await assertNoneClaimed(tab.locator('[role="dialog"]'), 'the friend search without its database');
      await shot('99r-database-lost-friends');
      await tab.keyboard.press('Escape');

      relay.restore();
      const started = Date.now();
      await banner.waitFor({ state: 'detached', timeout: budget(BACK_MS) });
      await friendRow().waitFor({ timeout: T });
      console.log(`  [back] the friends lists showed again ${Date.now() - started} ms after the database`);
      await tab.click('nav [data-tab="groupes"]');
      // Left failed while the friends screen showed: loaded again meanwhile.
      await groupRow().waitFor({ timeout: budget(BACK_MS) });
      await shot('99r-database-back-groups');

      // Each of these, failed while it shows, comes back where it is, and
      // `back` holds once it shows.
      const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
      const profile = tab.locator('[data-testid="profile-panel"]');
      const openProfile = async () => {
        await tab.click('[data-testid="user-menu"]');
        await tab.getByRole('menuitem', { name: 'Profil' }).click();
      };
      const counter = (name) => profile.locator(`[data-testid="profile-counters"] [data-counter="${name}"]`);
      const friendsSection = profile.locator('.qzn-profile-section[data-section="friends"]');
      const cases = [
        {
          what: "the globe's cities",
          before: () => tab.click('nav [data-tab="amis"]'),
          open: () => tab.click('nav [data-tab="globe"]'),
          failed: tab.locator('[data-testid="globe-cities-failure"]'),
          shown: tab.locator('[data-testid="globe-cities"] button[data-city="Lyon"]').first(),
        },
        {
          what: 'the feed',
          open: () => tab.click('nav [data-tab="riror"]'),
          failed: tab.locator('[data-testid="feed"] .qzn-empty').filter({ hasText: 'Chargement impossible' }),
          shown: tab.locator('[data-testid="feed"]').getByText(post).first(),
        },
        {
          what: 'the calendar',
          open: () => scope('calendar'),
          failed: tab.locator('[data-testid="calendar-hub"] .qzn-events-error'),
          shown: tab.locator('[data-testid="calendar-hub"]:not(:has(.qzn-events-error))'),
        },
        {
          what: "the profile's posts",
          open: openProfile,
          failed: profile.locator('.qzn-empty').filter({ hasText: 'Posts indisponibles' }),
          shown: profile.locator('[data-testid="post-list"]').getByText(post).first(),
          // The counters it could not read say so, and none reads 0.
          meanwhile: async () => {
            const said = await profile.locator('[data-testid="profile-counters-failure"]').innerText({ timeout: budget(20000) });
            assert(DATABASE_LOST.some((s) => said === `Compteurs indisponibles : ${s}`), `the counters say "${said}"`);
            const figures = await profile.locator('[data-testid="profile-counters"] dd').allInnerTexts();
            assert(figures.every((f) => f === '—'), `the counters read ${JSON.stringify(figures)}`);
            await shot('99r-database-lost-profile');
          },
          // The counters, read when the profile opened, are read again too.
          back: async () => {
            const figures = async () => JSON.stringify(Object.fromEntries(await Promise.all(['posts', 'groupes', 'amis'].map(async (c) => [c, await counter(c).innerText()]))));
            const expected = JSON.stringify({ posts: '1', groupes: '1', amis: '1' });
            await waitUntil(h, 'the counters stay empty', async () => (await figures()) === expected, budget(BACK_MS)).catch(async (e) => {
              console.log(`  [back] the counters say ${await figures()}`);
              throw e;
            });
          },
        },
        {
          what: 'a section of the profile',
          before: async () => {
            await openProfile();
            await profile.locator('[data-testid="post-list"]').getByText(post).first().waitFor({ timeout: T });
          },
          open: () => profile.getByRole('tab', { name: 'Amis' }).click(),
          failed: friendsSection.locator('.qzn-empty').filter({ hasText: 'Indisponible' }),
          shown: friendsSection.locator('.qzn-profile-people li').first(),
        },
        {
          what: 'the search palette',
          open: async () => {
            await tab.keyboard.press('Control+k');
            await tab.fill('[data-testid="palette-input"]', groupName);
          },
          // Why the search failed, never "No results".
          failed: tab.locator('[data-testid="palette-failure"]'),
          meanwhile: async () => {
            await assertNoneClaimed(tab.locator('[role="dialog"]'), 'the search palette without its database');
            await shot('99r-database-lost-palette');
          },
          shown: tab.locator('[role="dialog"]').getByRole('button', { name: groupName }),
          back: () => tab.keyboard.press('Escape'),
        },
        {
          what: 'a conversation opened',
          before: () => tab.click('nav [data-tab="amis"]'),
          open: () => friendRow().click(),
          // Why its messages could not be read, never the start of a conversation.
          failed: tab.locator('[data-testid="conversation-pane"] [data-testid="dm-failure"]'),
          meanwhile: async () => {
            await assertNoneClaimed(tab.locator('[data-testid="conversation-pane"]'), 'a conversation without its database');
            await shot('99r-database-lost-conversation');
          },
          shown: tab.locator('[data-testid="conversation-pane"] [data-testid="dm-message"]').filter({ hasText: dmLine }),
        },
        {
          what: "a group's parties and servers",
          before: async () => {
            await tab.click('nav [data-tab="groupes"]');
            await groupRow().click();
            await tab.locator('[data-testid="gp-home"]').waitFor({ timeout: T });
          },
          open: () => tab.getByRole('tab', { name: 'Parties', exact: true }).first().click(),
          // Why the servers could not be read, in their block: never left out
          // as if the group had none.
          failed: tab.locator('[data-testid="group-servers-failure"]'),
          meanwhile: async () => {
            await assertNoneClaimed(tab.locator('[data-testid="group-parties"]'), "a group's parties without its database");
            await tab.locator('[data-testid="group-servers-failure"]').scrollIntoViewIfNeeded();
            await shot('99r-database-lost-group-parties');
          },
          shown: tab.locator('[data-testid="group-servers"] code').filter({ hasText: serverId }),
          back: async () => {
            await tab.locator('[data-testid="group-servers"]').scrollIntoViewIfNeeded();
            await shot('99r-database-back-group-servers');
          },
        },
        {
          what: 'the list of all parties',
          open: () => scope('servers'),
          // Its failure shows as a toast, which goes once the list is read.
          failed: tab.locator('.qzn-toast').filter({ hasText: 'Échec chargement parties' }),
          shown: pane.locator(`[data-testid="parties-list"] [data-testid="party-row"][data-party-id="${partyId}"]`),
          // Behind the toast, no list claims that no party is active.
          meanwhile: async () => {
            await assertNoneClaimed(pane, 'the list of all parties without its database');
            // Its type chips count nothing of a list never read; a list read
            // before (kept from the last answer) keeps its figures.
            const chips = await pane.locator('.qzn-party-filters [role="group"] button').allInnerTexts();
            const neverRead = (await pane.locator('[data-testid="parties-failure"]').count()) > 0;
            const rows = await pane.locator('[data-testid="party-row"]').count();
            assert(chips.length > 0 && (neverRead ? chips.every((c) => !c.includes('·')) : chips[0].endsWith(`· ${rows}`)), `the type chips read ${JSON.stringify(chips)} over ${neverRead ? 'a list never read' : `${rows} rows`}`);
            await shot('99r-database-lost-parties');
          },
        },
        {
          what: 'a party opened from the list',
          // The list is read while the database answers.
          before: async () => {
            await scope('servers');
            if (await pane.locator('.qzn-party-back').count()) await pane.locator('.qzn-party-back').click();
            await pane.locator('[data-testid="parties-search"]').fill(partyCode.toLowerCase());
            await pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).waitFor({ timeout: budget(6000) + T });
          },
          open: () => pane.locator(`[data-testid="party-row"][data-party-id="${partyId}"]`).click(),
          // The screen of a party it could not read names none.
          failed: pane.locator('[data-testid="party-screen"]:not([data-party-id]) .qzn-empty'),
          shown: pane.locator(`[data-testid="party-screen"][data-party-id="${partyId}"]`),
        },
      ];
      for (const { what, before, open, failed, shown, back, meanwhile } of cases) {
        await closeToasts(tab);
        await scope('globe');
        await before?.();
        relay.cut();
        await open();
        await failed.waitFor({ timeout: budget(20000) });
        const said = (await failed.innerText()).replace(/\s+/g, ' ');
        assert(DATABASE_LOST.some((s) => said.includes(s)), `${what} says "${said}"`);
        await assertNoInternals(`${what} without its database`);
        await meanwhile?.();
        relay.restore();
        await shown.waitFor({ timeout: budget(BACK_MS) }).catch(async (e) => {
          await shot(`failed-back-${cases.findIndex((c) => c.what === what)}`);
          throw e;
        });
        await waitUntil(h, `${what} still shows its failure`, async () => (await failed.count()) === 0, budget(BACK_MS));
        await back?.();
      }
      await shot('99r-database-back-party');
    } finally {
      relay.restore();
      await tab?.close().catch(() => undefined);
      tab = null;
      await relay.close();
      await page.bringToFront();
    }
  }, { needs: async () => !!groupId && (await ready()) });
}
