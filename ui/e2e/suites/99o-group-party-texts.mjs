// The group and party screens read in English and in Arabic, with three new
// accounts on one database: A owns a group (text and voice channels, a forum
// topic with a reply, an event, a recruiting offer, a custom role) and hosts
// a screen-share party in it; B is a member who replied, wrote in the party
// chat and announced a keyboard; C applied to the offer. A opens the forum, the channels, a voice channel,
// the events, the recruiting and every administration tab, then the party's
// chat and composer, its stream tab, the remote-play controls, the party
// roles and a channel's permissions, in English then in Arabic: no visible
// text is a French text of the dictionaries, Arabic lays the screens out
// right to left with the Latin names kept whole, and each screen leaves a
// picture.
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { callerWith, closeToasts, openClientAs, openPartyByCode, pickLanguageInSettings, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** The French texts of the dictionaries that no English one repeats, as the
 *  page merges them (loaded through the front end's own build tool): exact
 *  texts, and the texts with placeholders as patterns. */
async function frenchOnlyTexts() {
  const { createServer } = await import(createRequire(join(ui, 'package.json')).resolve('vite'));
  const server = await createServer({ root: ui, configFile: false, logLevel: 'error', appType: 'custom', server: { middlewareMode: true, hmr: false, watch: null }, optimizeDeps: { noDiscovery: true, include: [] } });
  try {
    const { dictionaries } = await server.ssrLoadModule('/src/shell/i18n/index.ts');
    const leaves = (o) => Object.values(o).flatMap((v) => (v && typeof v === 'object' ? leaves(v) : [v]));
    const english = new Set(leaves(dictionaries.en).map((v) => String(v).trim()));
    const exact = new Set();
    const patterns = [];
    for (const value of new Set(leaves(dictionaries.fr).map((v) => String(v).trim()))) {
      if (english.has(value) || !/\p{L}{2}/u.test(value.replace(/\{\{[^}]*\}\}|<[^>]*>/g, ''))) continue;
      if (/\{\{|<\w/.test(value)) {
        const pieces = value.split(/\{\{[^}]*\}\}|<[^>]*>/).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
        // A pattern needs a French run of its own: "{{count}} min" would match numbers.
        if (pieces.join('').replace(/[^\p{L}]/gu, '').length >= 4) patterns.push(new RegExp(`^${pieces.join('.+')}$`, 'su'));
      } else exact.add(value);
    }
    return { exact, patterns };
  } finally {
    await server.close();
  }
}

export default async function groupPartyTexts(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('p99oa');
  const b = newAccount('p99ob');
  const c = newAccount('p99oc');
  // Names a user chose: Latin, and none of them a French word of the screens.
  const names = { group: `Nightowls ${stamp}`, text: `lobby-${stamp}`, voice: `comms-${stamp}`, topic: `Scrims tonight ${stamp}`, event: `LAN night ${stamp}`, offer: `Entry fragger ${stamp}`, role: `Coach ${stamp}`, party: `Duo ${stamp.slice(-5)}`, partyRole: `Caster ${stamp}` };
  const tabs = {};
  const test = testWithShots(h, '99o-texts', () => tabs);
  const state = {};
  let french = null;

  /** The texts the user reads inside `roots` of `p` (visible text and
   *  placeholders; toasts left out, back-end sentences stay French by design). */
  const shownTexts = (p, roots) => p.evaluate((selectors) => {
    const out = [];
    const strip = (s) => s.replace(/[\u2066-\u2069]/g, '').replace(/\s+/g, ' ').trim();
    for (const root of selectors.flatMap((s) => [...document.querySelectorAll(s)])) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const el = n.parentElement;
        if (!el || el.closest('.qzn-toasts, script, style') || !el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
        const text = strip(n.textContent ?? '');
        if (text) out.push(text);
        // A sentence cut by markup (a name in bold) reads as one.
        const whole = strip(el.textContent ?? '');
        if (whole && whole !== text && el.children.length <= 3) out.push(whole);
      }
      for (const input of root.querySelectorAll('input[placeholder], textarea[placeholder], [data-placeholder]')) {
        const text = strip(input.getAttribute('placeholder') ?? input.getAttribute('data-placeholder') ?? '');
        if (text && input.checkVisibility()) out.push(text);
      }
    }
    return [...new Set(out)];
  }, roots);
  /** Fails when a French text of the dictionaries shows on screen `what`. */
  const noFrench = async (p, what, roots) => {
    const ours = new Set(Object.values(names));
    const seen = (await shownTexts(p, roots)).filter((t) => ![...ours].some((n) => t.includes(n)));
    const found = seen.filter((t) => french.exact.has(t) || french.patterns.some((rx) => rx.test(t)));
    assert(found.length === 0, `${what}: French texts on screen: ${found.slice(0, 12).join(' | ')}`);
    assert(seen.length > 3, `${what}: the screen shows almost no text (${seen.join(' | ')})`);
  };
  const shot = (p, lang, name) => p.screenshot({ path: join(artifacts, `99o-${lang}-${name}.png`) });
  const check = async (p, lang, name, roots) => {
    await noFrench(p, `${lang} ${name}`, roots);
    await shot(p, lang, name);
  };

  const pickLanguage = (p, code) => pickLanguageInSettings(h, p, code);
  const dialogs = async (p) => {
    for (let i = 0; i < 4 && (await p.locator('[role="dialog"]').count()) > 0; i++) await p.keyboard.press('Escape');
    await p.locator('[role="dialog"]').first().waitFor({ state: 'detached', timeout: T }).catch(() => undefined);
  };

  // ---- the group's screens -----------------------------------------------------------

  const groupPage = (p) => p.locator(`[data-testid="group-page"][data-group-id="${state.groupId}"]`);
  const openGroupTab = async (p, tab) => {
    await p.bringToFront();
    await dialogs(p);
    await closeToasts(p);
    if (!(await groupPage(p).isVisible())) {
      // From another scope (the parties), back to the one with the groups tab.
      if ((await p.locator('nav [data-tab="groupes"]').count()) === 0) {
        await p.click('[data-testid="scope-trigger"]');
        await p.click('[role="option"][data-scope="globe"]');
      }
      await p.click('nav [data-tab="groupes"]');
      await p.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
      await p.locator('[data-testid="groups-list"] [role="tab"][data-value="mine"]').click();
      await p.locator(`[data-testid="group-row"][data-group-id="${state.groupId}"]`).click();
      await groupPage(p).waitFor({ timeout: T });
    }
    // By way of the home tab, so the section opens anew.
    await groupPage(p).locator('[role="tab"][data-value="home"]').first().click();
    await groupPage(p).locator(`[role="tab"][data-value="${tab}"]`).first().click();
    await groupPage(p).locator(`.qzn-gp-section[data-tab="${tab}"]`).waitFor({ timeout: T });
  };
  const section = (tab) => [`[data-testid="group-page"] .qzn-gp-section[data-tab="${tab}"]`, '[role="dialog"]'];

  const groupScreens = async (p, lang) => {
    await openGroupTab(p, 'forum');
    await groupPage(p).locator(`[data-testid="forum-topic"][data-topic-id="${state.topicId}"]`).waitFor({ timeout: T });
    await check(p, lang, 'forum', section('forum'));
    await groupPage(p).locator(`[data-testid="forum-topic"][data-topic-id="${state.topicId}"]`).click();
    await p.locator('[data-testid="forum-thread"] [data-testid="forum-reply"]').first().waitFor({ timeout: T });
    await check(p, lang, 'forum-thread', ['[role="dialog"]']);
    await dialogs(p);

    await openGroupTab(p, 'channels');
    const card = (id) => groupPage(p).locator(`[data-testid="channel-card"][data-channel-id="${id}"]`);
    await card(state.voiceId).waitFor({ timeout: T });
    await check(p, lang, 'channels', section('channels'));
    await card(state.textId).locator('.qzn-ch-card-open').click();
    await groupPage(p).locator(`[data-testid="channel-view"][data-channel-id="${state.textId}"]`).waitFor({ timeout: T });
    await groupPage(p).locator('[data-testid="channel-posts"], [data-testid="channel-chat"] .qzn-empty').first().waitFor({ timeout: T });
    await check(p, lang, 'channel-text', section('channels'));
    await groupPage(p).locator('[data-testid="channels-back"]').click();

    await card(state.voiceId).locator('.qzn-ch-card-open').click();
    await groupPage(p).locator(`[data-testid="channel-view"][data-channel-id="${state.voiceId}"] [data-testid="voice-room"]`).waitFor({ timeout: T });
    await check(p, lang, 'voice', section('channels'));
    await groupPage(p).locator('[data-testid="channels-back"]').click();

    await openGroupTab(p, 'events');
    await groupPage(p).locator('[data-testid="group-event"]').first().waitFor({ timeout: T });
    await check(p, lang, 'events', section('events'));

    await openGroupTab(p, 'recruitment');
    await groupPage(p).locator('[data-testid="recruit-offer"]').first().waitFor({ timeout: T });
    await groupPage(p).locator('[data-testid="recruit-apps-open"]').first().click();
    await groupPage(p).locator('[data-testid="recruit-application"]').first().waitFor({ timeout: T });
    await check(p, lang, 'recruiting', section('recruitment'));

    await openGroupTab(p, 'admin');
    const admin = groupPage(p).locator('[data-testid="group-admin"]');
    await admin.waitFor({ timeout: T });
    const adminTabs = await admin.locator('[role="tablist"] [role="tab"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-value')));
    assert(adminTabs.includes('security') && adminTabs.includes('roles'), `the administration tabs: ${adminTabs.join(', ')}`);
    for (const tab of adminTabs) {
      await admin.locator(`[role="tablist"] [role="tab"][data-value="${tab}"]`).click();
      const body = admin.locator(`.qzn-admin-body[data-admin-tab="${tab}"]`);
      await body.waitFor({ timeout: T });
      // Each tab loads its own data: wait until it shows more than a spinner.
      await waitUntil(h, `the ${tab} administration tab`, async () => (await body.locator('.qzn-spinner, [aria-busy="true"]').count()) === 0 && ((await body.innerText()).trim().length > 20), T);
      await check(p, lang, `admin-${tab}`, [`[data-testid="group-admin"] .qzn-admin-body`, '[data-testid="group-admin"] [role="tablist"]']);
    }
  };

  // ---- the party's screens -----------------------------------------------------------

  const partyScreen = (p) => p.locator(`[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"][data-party-id="${state.partyId}"]`);
  const channelView = (p) => partyScreen(p).locator(`[data-testid="party-channel-view"][data-channel-id="${state.generalId}"]`);
  const partyRoots = ['[data-testid="parties-pane"]:not([hidden]) [data-testid="party-screen"]', '[role="dialog"]'];
  const openParty = async (p) => {
    await dialogs(p);
    await closeToasts(p);
    await p.click('[data-testid="scope-trigger"]');
    await p.click('[role="option"][data-scope="servers"]');
    // The parties pane keeps the party it last showed.
    const list = p.locator('[data-testid="parties-pane"]:not([hidden]) [data-testid="parties-screen"][data-mode="list"]');
    await Promise.race([partyScreen(p).waitFor({ timeout: T }), list.waitFor({ timeout: T })]);
    if (!(await partyScreen(p).isVisible())) await openPartyByCode(p, T, state.partyId, state.partyCode);
    await partyScreen(p).waitFor({ timeout: T });
    await partyScreen(p).locator(`[data-testid="party-channel"][data-channel-id="${state.generalId}"] .qzn-pch-open`).click();
    await channelView(p).waitFor({ timeout: T });
  };
  const openChannelTab = async (p, tab) => {
    await channelView(p).locator(`[role="tab"][data-tab="${tab}"]`).click();
    await channelView(p).locator(`[role="tab"][data-tab="${tab}"][aria-selected="true"]`).waitFor({ timeout: T });
  };
  const openAdmin = async (p, tab) => {
    await dialogs(p);
    await partyScreen(p).locator('[data-testid="party-admin-open"]').click();
    const admin = p.locator('[data-testid="party-admin"]');
    await admin.waitFor({ timeout: T });
    await admin.locator(`[role="tab"][data-value="${tab}"]`).click();
    return admin;
  };

  const partyScreens = async (p, lang) => {
    await openParty(p);
    await openChannelTab(p, 'text');
    await channelView(p).locator('[data-testid="party-message"]').nth(1).waitFor({ timeout: T });
    await channelView(p).locator('[data-testid="party-composer"][data-allowed="true"]').waitFor({ timeout: T });
    await check(p, lang, 'party-chat', partyRoots);

    await openChannelTab(p, 'stream');
    await channelView(p).locator('[data-testid="party-stream-tab"]').waitFor({ timeout: T });
    await check(p, lang, 'party-stream', partyRoots);

    const controls = await openAdmin(p, 'controls');
    await controls.locator(`[data-testid="remote-device-owner"][data-user-id="${state.ids.b}"] [data-testid="remote-device"]`).first().waitFor({ timeout: 10000 + T });
    await controls.locator('[data-testid="remote-driver"]:not([data-present="unknown"])').waitFor({ timeout: T });
    await controls.locator('[data-testid="remote-kill-switch"]:not([data-active="unknown"])').waitFor({ timeout: T });
    // The counts sit inside the translated sentence ("Injected: 0").
    assert((await controls.locator('[data-testid="remote-health-ok"]').textContent()).replace(/[\u2066-\u2069]/g, '') === '0', 'the injected count is missing');
    await check(p, lang, 'remote-play', ['[role="dialog"]']);

    const roles = await openAdmin(p, 'roles');
    await roles.locator('.qzn-party-role-bits input').first().waitFor({ timeout: T });
    await check(p, lang, 'party-roles', ['[role="dialog"]']);
    await dialogs(p);

    const row = partyScreen(p).locator(`[data-testid="party-channel"][data-channel-id="${state.generalId}"]`);
    await row.hover();
    await row.locator('.qzn-dropdown-trigger').click();
    await p.locator('[role="menuitem"][data-value="perms"]').click();
    await p.locator(`[data-testid="party-channel-perms"] [data-role-name="${names.partyRole}"]`).waitFor({ timeout: T });
    await check(p, lang, 'party-permissions', ['[role="dialog"]']);
    await dialogs(p);
  };

  await test('A owns a group with channels, a topic, an event, an offer and a role, and hosts a screen-share party B joined and wrote in', async () => {
    french = await frenchOnlyTexts();
    assert(french.exact.size > 2000, `only ${french.exact.size} French texts read from the dictionaries`);
    const tokens = {};
    const ids = {};
    for (const [key, who] of [['a', a], ['b', b], ['c', c]]) ({ token: tokens[key], id: ids[key] } = await registerByCommand(h, sql, who));
    state.ids = ids;
    const as = callerWith(h, tokens);
    await as('a', 'group_create', { name: names.group, description: null, icon: null, country: 'FR', city: 'Lyon' });
    state.groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${names.group}'`);
    await as('b', 'group_join_by_id', { groupId: state.groupId });
    const text = await as('a', 'channel_create', { groupId: state.groupId, name: names.text, channelType: 'text', topic: null, emoji: null, color: null });
    const voice = await as('a', 'channel_create', { groupId: state.groupId, name: names.voice, channelType: 'voice', topic: null, emoji: null, color: null });
    state.textId = String(text?.id ?? '');
    state.voiceId = String(voice?.id ?? '');
    assert(/^\d+$/.test(state.textId) && /^\d+$/.test(state.voiceId), `no channel ids in ${JSON.stringify([text, voice])}`);
    const topic = await as('a', 'forum_create_topic', { groupId: state.groupId, category: 'general', title: names.topic, body: '<p>Ready at nine, bring your configs.</p>' });
    state.topicId = String(topic?.topic?.id ?? '');
    assert(state.topicId, `no topic id in ${JSON.stringify(topic)}`);
    await as('b', 'forum_create_post', { topicId: state.topicId, body: '<p>Count me in.</p>' });
    const start = new Date(Date.now() + 3 * 86400_000).toISOString().slice(0, 19) + 'Z';
    await as('a', 'group_event_create', { groupId: state.groupId, title: names.event, startAt: start, description: 'Bring a headset.', externalLocation: 'Lyon', category: 'tournament' });
    await as('a', 'group_recruit_offer_create', { groupId: state.groupId, title: names.offer, description: 'Two evenings a week.', roleLabel: 'Entry' });
    const offers = await as('a', 'group_recruit_offers_list', { groupId: state.groupId });
    const offerId = Number((Array.isArray(offers) ? offers : []).find((o) => o.title === names.offer)?.id);
    assert(offerId > 0, `the offer is not listed: ${JSON.stringify(offers)}`);
    await as('c', 'group_recruit_apply', { groupId: state.groupId, offerId, message: 'I play every night.' });
    await as('a', 'group_custom_role_create', { groupId: state.groupId, name: names.role, color: '#3b82f6', permissions: ['send_messages', 'invite_create'], autoOnJoin: false, emoji: null });

    await as('a', 'group_party_create', { groupId: state.groupId, partyType: 'share', title: names.party, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
    [state.partyId, state.partyCode] = sql(`SELECT id, public_code FROM group_parties WHERE title = '${names.party}'`).split('\t');
    await as('b', 'group_party_join', { partyId: Number(state.partyId) });
    state.generalId = sql(`SELECT id FROM party_channels WHERE party_id = ${state.partyId} AND is_default = 1`);
    await as('a', 'party_role_create', { partyId: Number(state.partyId), name: names.partyRole, color: '', permissions: 3, emoji: null });
    await as('a', 'party_chat_send', { channelId: Number(state.generalId), content: 'Warm-up in five.', replyToMessageId: null });
    await as('b', 'party_chat_send', { channelId: Number(state.generalId), content: 'On my way.', replyToMessageId: null });
    // B's keyboard waits in the host's remote-play controls.
    await as('b', 'party_share_device_announce', { partyId: Number(state.partyId), deviceKind: 'keyboard', deviceLocalId: 'system', deviceLabel: 'Clavier système' });

    tabs.a = await openClientAs(h, a, 'client-p99oa');
  });

  for (const lang of ['en', 'ar']) {
    await test(`in ${lang === 'en' ? 'English' : 'Arabic'}, the forum, channels, voice, events, recruiting and administration tabs show no French text`, async () => {
      const p = tabs.a;
      await pickLanguage(p, lang);
      await groupScreens(p, lang);
      if (lang === 'ar') {
        assert((await p.getAttribute('html', 'dir')) === 'rtl', 'Arabic is not right to left');
        // The Latin names keep their own direction inside the Arabic screens.
        await openGroupTab(p, 'channels');
        const name = groupPage(p).locator(`[data-testid="channel-card"][data-channel-id="${state.textId}"] strong bdi`);
        await name.first().waitFor({ timeout: T }).catch(() => undefined);
        assert((await name.count()) === 1 && (await name.innerText()).trim() === names.text, 'the channel name is not isolated');
      }
    }, { needs: async () => !!(tabs.a && state.partyId && french) });

    await test(`in ${lang === 'en' ? 'English' : 'Arabic'}, the party chat and composer, stream tab, remote play, roles and channel permissions show no French text`, async () => {
      await partyScreens(tabs.a, lang);
      if (lang === 'en') {
        // The host's controls name the guest's system keyboard in the interface language.
        const device = tabs.a.locator(`[data-testid="remote-device-owner"][data-user-id="${state.ids.b}"]`);
        await openAdmin(tabs.a, 'controls');
        await device.getByText('System keyboard', { exact: true }).waitFor({ timeout: T });
        await dialogs(tabs.a);
      }
    }, { needs: async () => !!(tabs.a && state.partyId && french) });
  }

  await test('French comes back unchanged', async () => {
    const p = tabs.a;
    await pickLanguage(p, 'fr');
    await openGroupTab(p, 'forum');
    await groupPage(p).getByRole('button', { name: 'Nouveau topic', exact: true }).waitFor({ timeout: T });
    await shot(p, 'fr', 'forum');
  }, { needs: async () => !!(tabs.a && state.groupId) });
}
