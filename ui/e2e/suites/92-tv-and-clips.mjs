// TV channels and the clip service as two new users find them. A creates a
// TV channel, programmes his VOD (published by command) and a clip he
// recorded and approved, then auto-fills it with his other approved clips;
// A and B open the channel and are at the same moment of the same item; the
// eleventh item of a normal account is refused. A links his clip-service
// account in Settings › Jeux (the service is a loopback stand-in) and the
// composer lists his clips and his recordings; B, without a link, is told
// where to make one.
import { openClientAs, registerByCommand, sqlRunner, testWithShots } from '../support.mjs';
import { startMedalStandin } from '../servers.mjs';
import { startStreamingStandin } from '../streaming-standin.mjs';

const MEDAL_ID = '987654';
const CLIP_URL = 'https://medal.tv/games/cs2/clips/abc123/ace-en-b';

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function tvAndClips(h) {
  const { backend, hasCommand, assert, T, newAccount, artifacts } = h;
  const sql = sqlRunner(h.dbUrl);
  const stamp = Date.now().toString(36);
  const who = { a: newAccount('tva'), b: newAccount('tvb') };
  const tabs = {};
  const test = testWithShots(h, '92', () => tabs);
  const tabShot = (tab, name) => tab.screenshot({ path: `${artifacts}/92-${name}.png` });
  const call = async (cmd, args) => {
    const r = await backend(cmd, args);
    assert(r.ok, `${cmd} refused: ${r.error}`);
    return r.value;
  };
  const tvReady = async () =>
    (await hasCommand('tv_channel_create')) && (await hasCommand('tv_channel_add_item')) && (await hasCommand('tv_channel_now_playing')) && (await hasCommand('video_publish_from_record')) && (await hasCommand('highlight_record')) && (await hasCommand('clip_set_approval')) && (await hasCommand('highlights_list_by_player'));
  const medalReady = async () => (await hasCommand('medal_link')) && (await hasCommand('medal_clips_list'));
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();

  let standin = null;
  let medal = null;
  const state = { channelId: null, videoUrl: null };
  const ids = {};
  try {
    standin = await startStreamingStandin({ sql });
    medal = await startMedalStandin({ accounts: { [MEDAL_ID]: { name: 'ZedClips', clips: [{ title: 'Ace en B', url: CLIP_URL, lengthSeconds: 31, views: 12 }, { title: 'Clutch 1v3', url: 'https://medal.tv/games/cs2/clips/def456/clutch', lengthSeconds: 18, views: 1 }] } } });
    for (const k of ['a', 'b']) ids[k] = await registerByCommand(h, sql, who[k]);
    // Every recording plays the stand-in's short WebM; a public one plays for anyone.
    const rec = standin.seedRecording({ userId: ids.a.id, title: `Finale LAN ${stamp}`, game: 'CS2', durationMs: 3000, visibility: 'public' });
    state.videoUrl = `${standin.url}/api/recordings/${encodeURIComponent(rec.id)}/file?userId=${ids.a.id}`;
    tabs.a = await openClientAs(h, who.a, 'A', { QZN_MEDAL_API_ROOT: medal.root });
    tabs.b = await openClientAs(h, who.b, 'B');

    const openTv = async (tab) => {
      await tab.bringToFront();
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="media"]');
      const hub = tab.locator('[data-testid="streaming-hub"]');
      await hub.waitFor({ timeout: T });
      await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Diffuser', exact: true }).click();
      await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'TV 24/7', exact: true }).click();
      // The TV screen keeps its view (a player, the manager) while the hub stays open.
      await hub.locator('[data-testid="tv-channels"], [data-testid="tv-player"], [data-testid="tv-manager"]').first().waitFor({ timeout: T });
      if (!(await hub.locator('[data-testid="tv-channels"]').count())) await hub.getByRole('button', { name: 'Retour aux chaînes' }).click();
      await hub.locator('[data-testid="tv-channels"]').waitFor({ timeout: T });
      return hub;
    };

    await test('A creates a TV channel and programmes his VOD and an approved clip from "Mes VOD" and "Mes clips"', async () => {
      // The VOD and the clips exist before the manager opens (it reads them once).
      await call('video_publish_from_record', { token: ids.a.token, input: { title: `Finale LAN ${stamp}`, video_url: state.videoUrl, duration_sec: 600, thumbnail_url: null, description: 'La finale', category: 'esport', tags: null, channel_name: null } });
      const record = (kind, clipType, score) => call('highlight_record', { token: ids.a.token, input: { player_id: Number(ids.a.id), kind, game: 'CS2', video_url: state.videoUrl, duration_sec: 30, score, clip_type: clipType } });
      const manual = Number(await record('ace', 'manual', 1));
      const pending = await call('highlights_list_by_player', { token: ids.a.token, playerId: Number(ids.a.id) });
      assert(pending.find((r) => Number(r.id) === manual)?.approval_status === 'pending', `a manual clip is not pending: ${JSON.stringify(pending)}`);
      assert((await call('clip_set_approval', { token: ids.a.token, highlightId: manual, approve: true })) === 'approved', 'the player could not approve his clip');
      await record('clutch', 'auto', 5);
      await record('multikill', 'auto', 3);
      state.manualClip = manual;

      const hub = await openTv(tabs.a);
      await hub.locator('[data-testid="tv-manage"]').click();
      const manager = hub.locator('[data-testid="tv-manager"]');
      await manager.getByLabel('Titre de la chaîne').fill(`  Nuit CS2 ${stamp} `);
      await manager.getByLabel('Description').fill('Les meilleurs moments');
      await manager.getByRole('button', { name: 'Créer la chaîne' }).click();
      // The new channel is selected at once (its id came back as a bare number).
      await manager.getByText('Programme · 0/10').waitFor({ timeout: T });
      const mine = await call('tv_channels_list', { token: ids.a.token });
      const made = mine.find((c) => c.title === `Nuit CS2 ${stamp}`);
      assert(made && Number(made.owner_id) === Number(ids.a.id), `the channel is not listed trimmed: ${JSON.stringify(mine.map((c) => c.title))}`);
      state.channelId = Number(made.id);

      const vod = manager.locator('[data-testid="tv-source"][data-kind="video"]').filter({ hasText: `Finale LAN ${stamp}` });
      await vod.waitFor({ timeout: T });
      await vod.getByRole('button', { name: 'Ajouter' }).click();
      await manager.getByText('Programme · 1/10').waitFor({ timeout: T });
      // Once programmed, the same VOD is offered no more.
      await manager.locator('[data-testid="tv-source"][data-kind="video"][data-blocked="present"]').waitFor({ timeout: T });
      const clip = manager.locator('[data-testid="tv-source"][data-kind="clip"]').filter({ hasText: 'ace · CS2' });
      await clip.getByRole('button', { name: 'Ajouter' }).click();
      await manager.getByText('Programme · 2/10').waitFor({ timeout: T });
      await tabShot(tabs.a, 'tv-programme');
      const items = await call('tv_channel_items_list', { token: ids.a.token, channelId: state.channelId });
      assert(items.map((i) => `${i.position}:${i.source_kind}:${i.title}`).join(',') === `0:video:Finale LAN ${stamp},1:clip:ace`, `programme ${JSON.stringify(items)}`);
    }, { needs: tvReady });

    await test('auto-fill adds his other approved clips once, then has nothing to add', async () => {
      assert(state.channelId, 'no channel');
      const manager = tabs.a.locator('[data-testid="tv-manager"]');
      await manager.getByRole('button', { name: 'Studio : auto-remplir avec mes top clips' }).click();
      await toast(tabs.a, '2 clips ajoutés').waitFor({ timeout: T });
      await manager.getByText('Programme · 4/10').waitFor({ timeout: T });
      await manager.getByRole('button', { name: 'Studio : auto-remplir avec mes top clips' }).click();
      await toast(tabs.a, 'Rien à ajouter').waitFor({ timeout: T });
      await manager.getByText('Programme · 4/10').waitFor({ timeout: T });
      const items = await call('tv_channel_items_list', { token: ids.a.token, channelId: state.channelId });
      // Best score first.
      assert(items.map((i) => i.title).join(',') === `Finale LAN ${stamp},ace,clutch,multikill`, `programme ${items.map((i) => i.title)}`);
      // Escape leaves the manager; the list shows the channel's counts.
      await tabs.a.keyboard.press('Escape');
      const card = tabs.a.locator(`[data-testid="tv-card"][data-channel-id="${state.channelId}"]`);
      await card.waitFor({ timeout: T });
      await card.getByText('4 éléments · 11min').waitFor({ timeout: T });
      await card.getByText('3 temps forts').waitFor({ timeout: T });
      await tabShot(tabs.a, 'tv-list');
    }, { needs: tvReady });

    await test('A and B open the channel and are at the same moment of the same item', async () => {
      assert(state.channelId, 'no channel');
      const open = async (tab) => {
        const hub = await openTv(tab);
        await hub.locator(`[data-testid="tv-card"][data-channel-id="${state.channelId}"]`).click();
        const player = hub.locator(`[data-testid="tv-player"][data-channel-id="${state.channelId}"]`);
        await player.locator('[data-testid="tv-video"]').waitFor({ timeout: T });
        return player;
      };
      const players = { a: await open(tabs.a), b: await open(tabs.b) };
      // Where each viewer is in the loop right now: the answer's offset plus the time since it came.
      const where = async (p) => p.evaluate((el) => ({ item: el.dataset.itemId, at: Number(el.dataset.offsetSec) + (Date.now() - Number(el.dataset.answeredAt)) / 1000 }));
      let a = null;
      let b = null;
      // An item may change between the two readings: read again then.
      for (let i = 0; i < 5; i++) {
        [a, b] = await Promise.all([where(players.a), where(players.b)]);
        if (a.item && a.item === b.item) break;
        await tabs.a.waitForTimeout(1000);
      }
      assert(a.item && a.item === b.item, `A plays item ${a.item}, B item ${b.item}`);
      assert(Math.abs(a.at - b.at) < 1, `A is at ${a.at.toFixed(2)} s, B at ${b.at.toFixed(2)} s`);
      // The file from the media host really plays (the content policy lets it).
      for (const [k, p] of Object.entries(players)) {
        await p.locator('[data-testid="tv-video"]').evaluate((v) => new Promise((ok, fail) => {
          if (v.readyState >= 1) return ok();
          v.addEventListener('loadedmetadata', () => ok(), { once: true });
          v.addEventListener('error', () => fail(new Error(`video error ${v.error?.code}`)), { once: true });
          setTimeout(() => fail(new Error('no metadata')), 10000);
        })).catch((e) => assert(false, `${k}: ${e.message}`));
      }
      await tabShot(tabs.a, 'tv-player-a');
      await tabShot(tabs.b, 'tv-player-b');
      // B may watch, not change A's channel.
      const refused = await backend('tv_channel_remove_item', { token: ids.b.token, channelId: state.channelId, itemId: 1 });
      assert(!refused.ok && refused.error === 'Seul le propriétaire peut modifier cette chaîne.', `B changed A's channel: ${JSON.stringify(refused)}`);
      // After a reload the media hub opens on the TV section again.
      await tabs.b.reload();
      await tabs.b.locator('[data-testid="main-layout"]').waitFor({ timeout: T });
      await tabs.b.click('[data-testid="scope-trigger"]');
      await tabs.b.click('[role="option"][data-scope="media"]');
      await tabs.b.locator('[data-testid="streaming-hub"][data-section="broadcast"][data-sub="tv"] [data-testid="tv-channels"]').waitFor({ timeout: T });
    }, { needs: tvReady });

    await test('a normal account\'s channel stops at 10 items: the eleventh is refused and nothing more can be added', async () => {
      assert(state.channelId, 'no channel');
      const vods = await call('videos_list_published', { token: ids.a.token, channelId: null, category: null });
      const vod = vods.find((v) => v.title === `Finale LAN ${stamp}`);
      assert(vod, 'the VOD is not listed');
      for (let i = 0; i < 6; i++) await call('tv_channel_add_item', { token: ids.a.token, channelId: state.channelId, sourceKind: 'video', sourceId: Number(vod.id) });
      const eleventh = await backend('tv_channel_add_item', { token: ids.a.token, channelId: state.channelId, sourceKind: 'video', sourceId: Number(vod.id) });
      assert(!eleventh.ok && eleventh.error === 'Limite atteinte : ton rang autorise 10 vidéos par chaîne TV 24/7.', `eleventh item: ${JSON.stringify(eleventh)}`);
      assert((await call('tv_channel_items_list', { token: ids.a.token, channelId: state.channelId })).length === 10, 'the channel does not hold 10 items');
      const hub = await openTv(tabs.a);
      await hub.locator('[data-testid="tv-manage"]').click();
      const manager = hub.locator('[data-testid="tv-manager"]');
      await manager.getByRole('button', { name: new RegExp(`Nuit CS2 ${stamp}`) }).click();
      await manager.getByText('Programme · 10/10').waitFor({ timeout: T });
      await manager.getByText('Limite atteinte : ton rang autorise 10 vidéos par chaîne.').waitFor({ timeout: T });
      assert(await manager.getByRole('button', { name: 'Studio : auto-remplir avec mes top clips' }).isDisabled(), 'auto-fill is still offered');
      const add = manager.locator('[data-testid="tv-source"]').getByRole('button', { name: 'Ajouter' });
      for (let i = 0; i < (await add.count()); i++) assert(await add.nth(i).isDisabled(), `source ${i} can still be added`);
      await tabShot(tabs.a, 'tv-full');
      await tabs.a.keyboard.press('Escape');
    }, { needs: tvReady });

    await test('the composer\'s "Mes enregistrements" lists A\'s recordings from the media server, none for B; one chosen is the video post\'s video', async () => {
      const openComposer = async (tab) => {
        await tab.bringToFront();
        if (await tab.locator('[data-testid="settings"]').count()) await tab.getByRole('button', { name: 'Retour' }).first().click();
        await tab.click('.qzn-bottomnav [data-tab="riror"]');
        await tab.click('[data-testid="feed-publish"]');
        const composer = tab.locator('[data-testid="composer"]');
        await composer.waitFor({ timeout: T });
        await composer.locator('[role="tab"][data-type="VIDEO"]').click();
        await composer.getByRole('button', { name: 'Mes enregistrements' }).click();
        return composer;
      };
      const b = await openComposer(tabs.b);
      await b.getByText('Aucun enregistrement sur le serveur média.').waitFor({ timeout: T });
      await tabs.b.keyboard.press('Escape');
      await b.waitFor({ state: 'detached', timeout: T });
      const a = await openComposer(tabs.a);
      const row = a.locator('[data-testid="composer-recording-list"] li').filter({ hasText: `Finale LAN ${stamp}` });
      await row.getByText('CS2 · 0:03').waitFor({ timeout: T });
      assert(await a.locator('[data-testid="composer-publish"]').isDisabled(), 'a video post without a video can be published');
      await row.getByRole('button', { name: 'Choisir' }).click();
      await a.getByText(`Vidéo choisie : Finale LAN ${stamp}`).waitFor({ timeout: T });
      assert(!(await a.locator('[data-testid="composer-publish"]').isDisabled()), 'the chosen recording does not make the post publishable');
      assert(standin.recordingCalls.some((c) => c.path === '/api/recordings/mine' && c.userId === String(ids.a.id)), 'the media server was not asked for A\'s recordings');
      await tabShot(tabs.a, 'composer-recording');
      await a.getByRole('button', { name: 'Retirer la vidéo' }).click();
      await tabs.a.keyboard.press('Escape');
      await a.waitFor({ state: 'detached', timeout: T });
    });

    await test('A links his clip-service account in Settings › Jeux ("Medal connecté"), found again after a reload and a new sign-in', async () => {
      const tab = tabs.a;
      await tab.bringToFront();
      await tab.keyboard.press('Control+Comma');
      await tab.click('[data-section="games"]');
      const row = tab.locator('[data-testid="medal-link"]');
      await row.waitFor({ timeout: T });
      // A text with no id is refused by the back end, and nothing is linked.
      await row.getByLabel('URL du profil Medal ou userId').fill('users/abc');
      await row.getByRole('button', { name: 'Connecter' }).click();
      await toast(tab, 'Identifiant Medal invalide').waitFor({ timeout: T });
      assert((await row.getAttribute('data-linked')) === 'false', 'a refused link shows as linked');
      assert(!medal.calls.some((c) => c.path === '/v1/latest'), 'the service was asked about an invalid id');
      await row.getByLabel('URL du profil Medal ou userId').fill(`  https://medal.tv/users/${MEDAL_ID}/clips  `);
      await row.getByRole('button', { name: 'Connecter' }).click();
      await toast(tab, 'Medal connecté').waitFor({ timeout: T });
      await row.getByTestId('link-name').getByText('ZedClips').waitFor({ timeout: T });
      const latest = medal.calls.filter((c) => c.path === '/v1/latest');
      assert(latest.at(-1)?.query.userId === MEDAL_ID && latest.at(-1)?.query.limit === '1', `the service was asked ${JSON.stringify(latest.at(-1))}`);
      assert(sql(`SELECT external_id FROM user_social_links WHERE user_id = ${ids.a.id} AND provider = 'medal'`) === MEDAL_ID, 'no link row');
      await tabShot(tab, 'medal-linked');
      // The clients share one credential store, which now holds B's session:
      // after the reload A signs in again and finds his link.
      await tab.reload();
      await tab.locator('[data-testid="main-layout"]').waitFor({ timeout: T });
      await tab.click('[data-testid="user-menu"]');
      await tab.click('[data-testid="logout"]');
      await tab.fill('#login-email', who.a.email);
      await tab.fill('#login-password', who.a.password);
      await tab.click('[data-testid="login-form"] button[type="submit"]');
      await tab.locator('[data-testid="main-layout"]').waitFor({ timeout: T });
      if (!(await tab.locator('[data-testid="medal-link"]').count())) {
        await tab.keyboard.press('Control+Comma');
        await tab.click('[data-section="games"]');
      }
      await tab.locator('[data-testid="medal-link"][data-linked="true"]').getByText('ZedClips').waitFor({ timeout: T });
      await tab.getByRole('button', { name: 'Retour' }).first().click();
    }, { needs: medalReady });

    await test('the composer lists A\'s Medal clips (even after the service revoked its key) and his recordings; a clip goes into the text', async () => {
      const tab = tabs.a;
      // The service stops accepting the key the client keeps: it gets a new one once.
      const keysBefore = medal.calls.filter((c) => c.path === '/v1/generate_public_key').length;
      medal.revokeKeys();
      await tab.bringToFront();
      if (await tab.locator('[data-testid="settings"]').count()) await tab.getByRole('button', { name: 'Retour' }).first().click();
      await tab.click('.qzn-bottomnav [data-tab="riror"]');
      await tab.click('[data-testid="feed-publish"]');
      const composer = tab.locator('[data-testid="composer"]');
      await composer.waitFor({ timeout: T });
      await composer.locator('[role="tab"][data-type="VIDEO"]').click();
      await composer.getByRole('button', { name: 'Mes enregistrements' }).click();
      const recs = composer.locator('[data-testid="composer-recording-list"]');
      await recs.getByText(`Finale LAN ${stamp}`).waitFor({ timeout: T });
      await composer.getByRole('button', { name: 'Mes clips Medal' }).click();
      const clips = composer.locator('[data-testid="composer-clip-list"]');
      await clips.getByText('Ace en B').waitFor({ timeout: T });
      await clips.getByText('Clutch 1v3').waitFor({ timeout: T });
      assert(medal.calls.filter((c) => c.path === '/v1/generate_public_key').length === keysBefore + 1, 'no fresh key was fetched after the refusal');
      await tabShot(tab, 'composer-clips');
      await clips.locator('li').filter({ hasText: 'Ace en B' }).getByRole('button', { name: 'Choisir' }).click();
      await toast(tab, 'Clip Medal ajouté').waitFor({ timeout: T });
      assert((await composer.getAttribute('data-type')) === 'TEXT', 'the post did not become a text post');
      const text = await composer.locator('[data-testid="composer-editor"]').innerText();
      assert(text.trim() === CLIP_URL, `the text is ${JSON.stringify(text)}`);
      // Escape closes the composer and keeps what was written.
      await tab.keyboard.press('Escape');
      await composer.waitFor({ state: 'detached', timeout: T });
      await tab.click('[data-testid="feed-publish"]');
      await composer.waitFor({ timeout: T });
      assert((await composer.locator('[data-testid="composer-editor"]').innerText()).includes(CLIP_URL), 'the clip left the text');
      await composer.getByRole('radio', { name: '✨ Monde' }).click();
      await composer.locator('[data-testid="composer-publish"]').click();
      await toast(tab, 'Post publié').waitFor({ timeout: T });
      assert(sql(`SELECT COUNT(*) FROM posts WHERE user_id = ${ids.a.id} AND content LIKE '%abc123%'`) === '1', 'the post with the clip was not stored');
    }, { needs: medalReady });

    await test('B, with no linked account, is told where to link one', async () => {
      const tab = tabs.b;
      await tab.bringToFront();
      await tab.click('.qzn-bottomnav [data-tab="riror"]');
      await tab.click('[data-testid="feed-publish"]');
      const composer = tab.locator('[data-testid="composer"]');
      await composer.waitFor({ timeout: T });
      await composer.locator('[role="tab"][data-type="VIDEO"]').click();
      await composer.getByRole('button', { name: 'Mes clips Medal' }).click();
      await toast(tab, 'Aucun compte Medal lié. Connecte-le dans Réglages > Jeux.').waitFor({ timeout: T });
      assert((await composer.locator('[data-testid="composer-clip-list"]').count()) === 0, 'B sees a clip list');
      await composer.getByRole('button', { name: 'Mes enregistrements' }).click();
      await composer.getByText('Aucun enregistrement sur le serveur média.').waitFor({ timeout: T });
      await tabShot(tab, 'composer-b');
      await tab.keyboard.press('Escape');
    }, { needs: medalReady });
  } finally {
    for (const tab of Object.values(tabs)) await tab?.close().catch(() => undefined);
    await medal?.stop().catch(() => undefined);
    await standin?.stop().catch(() => undefined);
  }
}
