// The media hub as a new viewer finds it: the four sections and their
// sub-sections (kept across a reload); a stream another user registers on the
// signalling server shows in "Découvrir" and in the live browser within one
// refresh, opens on a click, and leaves the list once stopped; the
// multi-channel viewer adds, refuses a duplicate and a fifth stream, switches
// layouts and keeps its channels after a reload; the TV channels show their
// empty state while the channel commands are not there.
import { closeToasts, sqlRunner } from '../support.mjs';
import { connectStandinClient, startStreamingStandin } from '../streaming-standin.mjs';

const LIVE_REFRESH_MS = 10000;

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function streamingHub(h) {
  const { test, page, assert, shot, T } = h;
  const stamp = Date.now().toString(36);
  const signedIn = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;
  const hub = page.locator('[data-testid="streaming-hub"]');
  const toast = (text) => page.locator('.qzn-toast').filter({ hasText: text }).first();

  const openHub = async () => {
    await closeToasts(page);
    await page.click('[data-testid="scope-trigger"]');
    await page.click('[role="option"][data-scope="media"]');
    await hub.waitFor({ timeout: T });
  };
  const section = async (name) => {
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name, exact: true }).click();
  };
  const sub = async (name) => {
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name, exact: true }).click();
  };
  const liveMode = (mode) => hub.locator(`[data-live-mode="${mode}"]`).click();

  // The suites of a shard share its database: the TV channels another suite
  // made are cleared, so this one meets the empty state of a new user.
  sqlRunner(h.dbUrl)('DELETE FROM tv_channel_items; DELETE FROM tv_channels');

  let standin = null;
  let streamer = null;
  try {
    standin = await startStreamingStandin();

    await test('the media hub shows its four sections and their sub-sections, and keeps them across a reload', async () => {
      await openHub();
      for (const name of ['Découvrir', 'Diffuser', 'Studio vidéo', 'Publier']) await hub.getByRole('tab', { name, exact: true }).waitFor({ timeout: T });
      await section('Diffuser');
      await page.locator('[data-testid="streaming-hub"][data-section="broadcast"][data-sub="studio"]').waitFor({ timeout: T });
      await hub.locator('[data-testid="screen-placeholder"][data-screen="Stream Studio"], [data-testid="stream-studio"]').first().waitFor({ timeout: T });
      await sub('TV 24/7');
      await hub.locator('[data-testid="tv-channels"]').waitFor({ timeout: T });
      await section('Studio vidéo');
      await hub.locator('[data-testid="video-hub"]').waitFor({ timeout: T });
      await sub('Enregistrer');
      await page.locator('[data-testid="streaming-hub"][data-section="videos"][data-sub="record"]').waitFor({ timeout: T });
      await sub('Auto-Highlight');
      await page.locator('[data-testid="streaming-hub"][data-section="videos"][data-sub="highlights"]').waitFor({ timeout: T });
      await section('Publier');
      await hub.locator('[data-testid="journals-screen"]').waitFor({ timeout: T });
      await sub('Articles');
      await hub.locator('[data-testid="articles-screen"]').waitFor({ timeout: T });
      await shot('87-hub-publish');
      await section('Diffuser');
      await page.reload();
      await h.signedIn();
      await openHub();
      await page.locator('[data-testid="streaming-hub"][data-section="broadcast"][data-sub="tv"]').waitFor({ timeout: T });
      await hub.locator('[data-testid="tv-channels"]').waitFor({ timeout: T });
    }, { needs: signedIn });

    await test('the TV channels show their empty state, and the manager opens with no channel of the user', async () => {
      const tv = hub.locator('[data-testid="tv-channels"]');
      await tv.getByText('Aucune chaîne TV').waitFor({ timeout: T });
      await tv.getByText('Crée ta chaîne et regroupe tes VOD et clips : ils tourneront en boucle 24h/24.').waitFor({ timeout: T });
      assert((await tv.getByText('0 chaîne en boucle 24/7').count()) === 1, 'the channel count is not shown');
      await shot('87-tv-empty');
      await tv.locator('[data-testid="tv-manage"]').click();
      const manager = hub.locator('[data-testid="tv-manager"]');
      await manager.getByText('Tu n’as pas encore de chaîne.').waitFor({ timeout: T });
      await manager.getByText('Choisis une chaîne pour voir son programme.').waitFor({ timeout: T });
      await shot('87-tv-manager');
      await manager.getByRole('button', { name: 'Retour aux chaînes' }).click();
      await hub.locator('[data-testid="tv-channels"]').waitFor({ timeout: T });
    }, { needs: signedIn });

    const streamId = `e2e-streamer-${stamp}`;
    const title = `Run du soir ${stamp}`;
    await test('a stream registered on the signalling server shows in Découvrir and in the live browser within one refresh', async () => {
      streamer = await connectStandinClient(`Streamer ${stamp}`, 987654);
      streamer.emit('register-stream', { customStreamId: streamId, title, game: 'Rocket League', streamerName: `Streamer ${stamp}`, quality: '1080p', fps: 60, streamerUserId: 987654 });
      await standin.waitFor((r) => r.event === 'register-stream' && r.payload?.customStreamId === streamId);
      // A small red JPEG as the thumbnail the studio would send.
      const jpeg = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==';
      streamer.emit('stream-thumbnail', { streamId, thumbnail: jpeg });

      await section('Découvrir');
      const discover = hub.locator('[data-testid="hub-discover"]');
      await discover.waitFor({ timeout: T });
      const feedLive = discover.locator(`[data-testid="feed-item"][data-type="live"][data-id="${streamId}"]`);
      await feedLive.waitFor({ timeout: T });
      assert((await feedLive.innerText()).includes(title), 'the feed card does not show the title');

      await discover.locator('[data-filter="live"]').click();
      await hub.locator('[data-testid="live-browser"][data-mode="single"]').waitFor({ timeout: T });
      const card = hub.locator(`[data-testid="live-card"][data-stream-id="${streamId}"]`);
      await card.waitFor({ timeout: LIVE_REFRESH_MS + 3000 });
      const text = await card.innerText();
      assert(text.includes(title) && text.includes('Rocket League') && /spectateur/.test(text), `the card reads "${text}"`);
      await shot('87-live-listed');

      // Search by game, then by something no stream has.
      const search = hub.getByPlaceholder('Rechercher un streamer, un titre, un jeu');
      await search.fill('rocket');
      await card.waitFor({ timeout: T });
      await search.fill(`personne-${stamp}`);
      await hub.getByText('Aucun résultat').waitFor({ timeout: T });
      await search.fill('');

      // Opening the card shows the stream in the viewer shell; Escape closes it.
      await card.click();
      const opened = page.locator(`[data-testid="stream-viewer"][data-stream-id="${streamId}"]`);
      await opened.waitFor({ timeout: T });
      assert((await opened.innerText()).includes('1080p'), 'the opened stream does not show its quality');
      await shot('87-live-opened');
      await page.keyboard.press('Escape');
      await opened.waitFor({ state: 'detached', timeout: T });
    }, { needs: signedIn });

    await test('a stopped stream leaves the live list at the next refresh', async () => {
      streamer.emit('stop-stream');
      await standin.waitFor((r) => r.event === 'stop-stream');
      assert(!standin.streams.has(streamId), 'the stand-in still lists the stream');
      await hub.locator(`[data-testid="live-card"][data-stream-id="${streamId}"]`).waitFor({ state: 'detached', timeout: LIVE_REFRESH_MS + 3000 });
      // Nobody else is live on this run's stand-in: the empty state shows.
      if (standin.streams.size === 0) await hub.getByText('Aucun stream en direct').waitFor({ timeout: T });
      await shot('87-live-gone');
      await liveMode('followed');
      await hub.getByText('Streamers suivis en direct').waitFor({ timeout: T });
      await hub.getByText('Aucun streamer suivi en direct').waitFor({ timeout: T });
    }, { needs: signedIn });

    await test('an unreachable media server shows the list\'s error, and "Réessayer" recovers once it is back', async () => {
      await liveMode('single');
      await hub.locator('[data-testid="live-list"]').waitFor({ timeout: T });
      streamer?.close();
      streamer = null;
      await standin.stop();
      standin = null;
      await hub.locator('[data-testid="live-refresh"]').click();
      await hub.getByText('Impossible de charger les lives').waitFor({ timeout: T });
      await shot('87-live-error');
      standin = await startStreamingStandin();
      await hub.getByRole('button', { name: 'Réessayer', exact: true }).click();
      await hub.getByText('Aucun stream en direct').waitFor({ timeout: T });
    }, { needs: signedIn });

    await test('the multi-channel viewer adds channels, refuses a duplicate and a fifth, and keeps them after a reload', async () => {
      await liveMode('multi');
      const viewer = hub.locator('[data-testid="multi-viewer"]');
      await viewer.waitFor({ timeout: T });
      if ((await viewer.getAttribute('data-count')) !== '0') {
        page.once('dialog', (d) => d.accept());
        await viewer.locator('[data-testid="viewer-clear"]').click();
        await hub.locator('[data-testid="multi-viewer"][data-count="0"]').waitFor({ timeout: T });
      }
      const add = async (name) => {
        await viewer.locator('[data-testid="viewer-channel"]').fill(name);
        await viewer.locator('[data-testid="viewer-add"]').click();
      };
      await add('#Shroud.TV');
      await viewer.locator('[data-testid="viewer-tile"][data-channel="shroudtv"]').waitFor({ timeout: T });
      assert((await viewer.locator('[data-testid="viewer-subtitle"]').innerText()).includes('1/4'), 'the count is not 1/4');
      await add('SHROUDTV');
      await toast('Stream déjà ajouté').waitFor({ timeout: T });
      assert((await toast('Stream déjà ajouté').innerText()).includes('#shroudtv est déjà dans la vue.'), 'the duplicate toast does not name the channel');
      await closeToasts(page);
      for (const c of ['zoe_live', 'bob42', 'kira']) await add(c);
      await hub.locator('[data-testid="multi-viewer"][data-count="4"]').waitFor({ timeout: T });
      await add('cinquieme');
      await toast('Maximum 4 streams').waitFor({ timeout: T });
      assert((await hub.locator('[data-testid="viewer-tile"]').count()) === 4, 'a fifth tile was added');
      await closeToasts(page);
      const frame = await viewer.locator('[data-testid="viewer-tile"][data-channel="shroudtv"] iframe').getAttribute('src');
      assert(frame === 'about:blank#qu3nzo-stream:shroudtv', `the tile shows ${frame}`);
      await shot('87-viewer-grid');
      await viewer.locator('[data-layout="focus-main"]').click();
      await hub.locator('[data-testid="multi-viewer"][data-layout="focus-main"]').waitFor({ timeout: T });
      await shot('87-viewer-focus');
      // Removing one leaves three, kept with the layout across a reload.
      await viewer.locator('[data-layout="grid"]').click();
      await viewer.locator('[data-testid="viewer-tile"][data-channel="bob42"] [data-testid="viewer-remove"]').click();
      await hub.locator('[data-testid="multi-viewer"][data-count="3"]').waitFor({ timeout: T });
      await viewer.locator('[data-layout="pip"]').click();
      await hub.locator('[data-testid="multi-viewer"][data-layout="pip"]').waitFor({ timeout: T });
      await page.reload();
      await h.signedIn();
      await openHub();
      await section('Découvrir');
      await hub.locator('[data-testid="hub-discover"] [data-filter="live"]').click();
      await liveMode('multi');
      const again = hub.locator('[data-testid="multi-viewer"][data-count="3"][data-layout="pip"]');
      await again.waitFor({ timeout: T });
      await shot('87-viewer-pip');
      page.once('dialog', (d) => d.accept());
      await again.locator('[data-testid="viewer-clear"]').click();
      await hub.locator('[data-testid="multi-viewer"][data-count="0"]').waitFor({ timeout: T });
    }, { needs: signedIn });

    await test('the English interface shows the hub in English', async () => {
      await page.evaluate(() => localStorage.setItem('quenzo-lang', 'en'));
      await page.reload();
      await h.signedIn();
      await openHub();
      await hub.getByRole('tab', { name: 'Video studio', exact: true }).waitFor({ timeout: T });
      await hub.getByRole('tab', { name: 'Discover', exact: true }).click();
      await hub.locator('[data-testid="hub-discover"] [data-filter="live"]').click();
      await hub.getByText('Live now').waitFor({ timeout: T });
      await shot('87-hub-english');
    }, { needs: signedIn });
  } finally {
    await page.evaluate(() => localStorage.setItem('quenzo-lang', 'fr')).catch(() => undefined);
    await page.reload().catch(() => undefined);
    streamer?.close();
    await standin?.stop();
  }
}
