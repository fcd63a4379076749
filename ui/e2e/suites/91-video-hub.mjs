// The video hub ("Studio vidéo › Bibliothèque") tried by two new users in
// clients of their own, against the media stand-in holding A's recorded live
// (a real short WebM): A finds it on his channel and in "Mes
// enregistrements", with an urgent expiry; the player plays it; he renews
// it ("Rétention renouvelée") and deletes another one; B, a second account,
// sees none of A's recordings; A publishes the first as a VOD ("Publié en
// VOD", made public first), which shows in "Mes VOD publiées" after a reload
// and in B's "Découvrir"; an upload queued in the wizard survives a reload
// and is cancelled.
import { closeToasts, openClientAs, registerByCommand, reloadAs, sqlRunner, testWithShots } from '../support.mjs';
import { startStreamingStandin } from '../streaming-standin.mjs';

const HOUR = 3600 * 1000;

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function videoHub(h) {
  const { assert, T, hasCommand } = h;
  const sql = sqlRunner(h.dbUrl);
  const tabs = {};
  const test = testWithShots(h, '91', () => tabs);
  const shot = (tab, name) => tab.screenshot({ path: `${h.artifacts}/${name}.png` });
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();
  const stamp = Date.now().toString(36);

  async function openLibrary(on) {
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="media"]');
    const hub = on.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Studio vidéo', exact: true }).click();
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Bibliothèque', exact: true }).click();
    const vh = on.locator('[data-testid="video-hub"]');
    await vh.waitFor({ timeout: T });
    await on.locator('[data-testid="video-hub"][data-loading="false"]').waitFor({ timeout: T });
    return vh;
  }
  const tab = (vh, name) => vh.getByRole('tab', { name, exact: true }).click();

  const A = h.newAccount('va91');
  const B = h.newAccount('vb91');
  const ids = {};
  let standin = null;
  let kept = null;
  let spare = null;
  const title = `Finale du tournoi ${stamp}`;
  const videosReady = async () => (await hasCommand('video_publish_from_record')) && (await hasCommand('video_channels_list')) && (await hasCommand('videos_list_published'));
  try {
    standin = await startStreamingStandin({ sql });
    const tokens = {};
    for (const [k, who] of [['A', A], ['B', B]]) {
      const reg = await registerByCommand(h, sql, who);
      ids[k] = Number(reg.id);
      tokens[k] = reg.token;
    }
    assert(standin.sampleWebm, 'ffmpeg made no sample WebM for the stand-in');
    // Thirty hours left: "expire dans 2 j", urgent.
    kept = standin.seedRecording({ userId: ids.A, title, game: 'Rocket League', durationMs: 3000, description: 'Le match décisif', expiresAtMs: Date.now() + 30 * HOUR });
    spare = standin.seedRecording({ userId: ids.A, title: `Essai raté ${stamp}`, durationMs: 3000 });
    // Two clips of A recorded by command: one waiting for approval (listed),
    // one he refused (not listed).
    const clipsReady = (await hasCommand('highlight_record')) && (await hasCommand('clip_set_approval')) && (await hasCommand('highlights_list_by_player'));
    const clips = {};
    if (clipsReady) {
      const record = async (kind) => {
        const r = await h.backend('highlight_record', { token: tokens.A, input: { player_id: ids.A, kind, game: 'Rocket League', video_url: `${standin.url}/api/recordings/${kept.id}/file?userId=${ids.A}`, duration_sec: 3, score: 1, clip_type: 'manual' } });
        assert(r.ok, `highlight_record: ${r.error}`);
        return Number(r.value);
      };
      clips.pending = await record('ace');
      clips.refused = await record('multikill');
      const refused = await h.backend('clip_set_approval', { token: tokens.A, highlightId: clips.refused, approve: false });
      assert(refused.ok, `clip_set_approval: ${refused.error}`);
    }

    await test('A finds his recorded lives on his channel, named after him, with the counters', async () => {
      tabs.a = await openClientAs(h, A, 'A');
      const vh = await openLibrary(tabs.a);
      await vh.getByText('Chaînes · Upload · Encoding multi-bitrate').waitFor({ timeout: T });
      const counters = await vh.locator('[data-testid="vh-counters"]').innerText();
      const clipCount = clipsReady ? '1 clip' : '0 clips';
      assert(counters.startsWith(`2 directs · ${clipCount} · 0 VOD · 0 vues`), `counters: ${counters}`);
      assert((await vh.locator('[data-testid="vh-channel-name"]').innerText()) !== '', 'the channel has no name');
      const live = vh.locator(`[data-testid="vh-live"][data-id="${kept.id}"]`);
      await live.waitFor({ timeout: T });
      const text = await live.innerText();
      assert(text.includes('Rocket League') && text.includes('3s') && text.includes('Privé'), `live row: ${text}`);
      if (clipsReady) {
        const clip = vh.locator(`[data-testid="vh-clip"][data-id="${clips.pending}"]`);
        assert((await clip.innerText()).includes('ace · Rocket League') && (await clip.innerText()).includes('en attente'), `clip row: ${await clip.innerText()}`);
        assert((await vh.locator(`[data-testid="vh-clip"][data-id="${clips.refused}"]`).count()) === 0, 'a refused clip is listed');
      } else {
        await vh.getByText('Aucun clip validé. Découpe tes temps forts depuis le Studio.').waitFor({ timeout: T });
      }
      assert(standin.recordingCalls.some((c) => c.path === '/api/recordings/mine' && c.userId === String(ids.A)), 'the list was not asked for A');
      await shot(tabs.a, '91-channel');
    });

    await test('the player plays the recording from the media server (a real WebM)', async () => {
      const vh = tabs.a.locator('[data-testid="video-hub"]');
      await vh.locator(`[data-testid="vh-live"][data-id="${kept.id}"]`).getByRole('button', { name: 'Lire' }).click();
      await tabs.a.locator('[data-testid="video-hub"][data-tab="player"]').waitFor({ timeout: T });
      await vh.locator(`[data-testid="vh-player-item"][data-key="live:${kept.id}"].active`).waitFor({ timeout: T });
      const video = vh.locator('[data-testid="vh-video"]');
      await tabs.a.waitForFunction((el) => el && el.readyState >= 2 && el.duration > 2, await video.elementHandle(), { timeout: T });
      const src = await video.getAttribute('src');
      assert(src.endsWith(`/api/recordings/${kept.id}/file?userId=${ids.A}`), `video address ${src}`);
      await shot(tabs.a, '91-player');
    });

    await test('"Mes enregistrements": the urgent expiry, a renewal ("Rétention renouvelée"), a deletion once confirmed', async () => {
      const a = tabs.a;
      const vh = a.locator('[data-testid="video-hub"]');
      await tab(vh, 'Mes enregistrements');
      await vh.getByText('Mes enregistrements · privé').waitFor({ timeout: T });
      const row = vh.locator(`[data-testid="vh-recording"][data-id="${kept.id}"]`);
      const badge = row.locator('[data-testid="vh-expiry"]');
      assert((await badge.innerText()) === 'expire dans 2 j' && (await badge.getAttribute('data-urgent')) === 'true', `expiry ${await badge.innerText()}`);
      await shot(a, '91-recordings-urgent');
      await row.getByRole('button', { name: 'Renouveler' }).click();
      await toast(a, 'Rétention renouvelée').waitFor({ timeout: T });
      await toast(a, `${title} — conservée un mois de plus.`).waitFor({ timeout: T });
      await a.locator(`[data-testid="vh-recording"][data-id="${kept.id}"] [data-testid="vh-expiry"][data-urgent="false"]`).waitFor({ timeout: T });
      assert((await badge.innerText()) === 'expire dans 30 j', `renewed expiry ${await badge.innerText()}`);
      assert(standin.recordings.get(kept.id).expires_at_ms > Date.now() + 29 * 24 * HOUR, 'the stand-in kept the old expiry');
      // Escape on the hub leaves it as it is.
      await a.keyboard.press('Escape');
      await a.locator('[data-testid="video-hub"][data-tab="recordings"]').waitFor({ timeout: T });
      // The tab accepts the confirmation.
      await vh.locator(`[data-testid="vh-recording"][data-id="${spare.id}"]`).getByRole('button', { name: 'Supprimer' }).click();
      await toast(a, 'Enregistrement supprimé').waitFor({ timeout: T });
      await vh.locator(`[data-testid="vh-recording"][data-id="${spare.id}"]`).waitFor({ state: 'detached', timeout: T });
      assert(!standin.recordings.has(spare.id) && standin.recordings.has(kept.id), 'the wrong recording left the server');
      await shot(a, '91-recordings-renewed');
    });

    await test('B, a second account, sees an empty channel and none of A\'s recordings', async () => {
      tabs.b = await openClientAs(h, B, 'B');
      const vh = await openLibrary(tabs.b);
      await vh.getByText('Ta chaîne est vide').waitFor({ timeout: T });
      await tab(vh, 'Mes enregistrements');
      await vh.getByText('Aucun enregistrement').waitFor({ timeout: T });
      assert((await vh.locator('[data-testid="vh-recording"]').count()) === 0, 'B lists a recording');
      await shot(tabs.b, '91-b-empty');
    });

    let videoId = null;
    await test('A publishes his recording: made public first, "Publié en VOD", then "Publié"', async () => {
      const a = tabs.a;
      const vh = a.locator('[data-testid="video-hub"]');
      standin.recordingCalls.length = 0;
      const row = vh.locator(`[data-testid="vh-recording"][data-id="${kept.id}"]`);
      await row.getByTestId('vh-publish').click();
      await toast(a, 'Publié en VOD').waitFor({ timeout: T });
      await a.locator(`[data-testid="vh-recording"][data-id="${kept.id}"][data-visibility="public"]`).waitFor({ timeout: T });
      await a.locator(`[data-testid="vh-recording"][data-id="${kept.id}"] [data-testid="vh-publish"]:has-text("Publié")`).waitFor({ timeout: T });
      assert((await row.getByTestId('vh-publish').isDisabled()), 'the publish button is still active');
      const patch = standin.recordingCalls.find((c) => c.method === 'PATCH');
      assert(patch && patch.body?.visibility === 'public' && patch.userId === String(ids.A), 'the recording was not made public first');
      const rows = sql(`SELECT v.id, v.title, v.duration_sec, v.category, c.owner_id FROM videos_published v JOIN video_channels c ON c.id = v.channel_id WHERE v.video_url LIKE '%/api/recordings/${kept.id}/file%'`).split('\n').filter(Boolean);
      assert(rows.length === 1, `published rows: ${rows.length}`);
      const [vid, vtitle, dur, category, owner] = rows[0].split('\t');
      assert(vtitle === title && dur === '3' && category === 'Rocket League' && Number(owner) === ids.A, `stored ${rows[0]}`);
      videoId = vid;
      await shot(a, '91-published');
    }, { needs: videosReady });

    await test('after a reload the VOD is in "Mes VOD publiées" and the recording still reads "Publié"', async () => {
      const a = tabs.a;
      await reloadAs(h, a, A);
      const vh = await openLibrary(a);
      await vh.locator(`[data-testid="vh-vod"][data-id="${videoId}"]`).waitFor({ timeout: T });
      const counters = await vh.locator('[data-testid="vh-counters"]').innerText();
      assert(counters.startsWith(`1 direct · ${clipsReady ? '1 clip' : '0 clips'} · 1 VOD`), `counters: ${counters}`);
      await shot(a, '91-channel-vod');
      await tab(vh, 'Mes enregistrements');
      await a.locator(`[data-testid="vh-recording"][data-id="${kept.id}"] [data-testid="vh-publish"]:has-text("Publié")`).waitFor({ timeout: T });
      // The player lists it after the recording, as a VOD.
      await tab(vh, 'Lecteur');
      const keys = await vh.locator('[data-testid="vh-player-item"]').evaluateAll((els) => els.map((e) => e.dataset.key));
      const want = [`live:${kept.id}`, ...(clipsReady ? [`clip:${clips.pending}`] : []), `vod:${videoId}`];
      assert(keys.join(',') === want.join(','), `player list ${keys.join(',')}`);
    }, { needs: async () => videoId !== null });

    await test('the VOD shows in B\'s "Découvrir", and B may play its address now that it is public', async () => {
      const b = tabs.b;
      await closeToasts(b);
      const hub = b.locator('[data-testid="streaming-hub"]');
      await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name: 'Découvrir', exact: true }).click();
      const card = hub.locator(`[data-testid="feed-item"][data-type="video"][data-id="video-${videoId}"]`);
      await card.waitFor({ timeout: T });
      assert((await card.innerText()).includes(title), 'the card does not carry the title');
      const url = sql(`SELECT video_url FROM videos_published WHERE id = ${Number(videoId)}`);
      const status = await b.evaluate(async (u) => (await fetch(u)).status, url);
      assert(status === 200, `B reads the VOD's file with ${status}`);
      await shot(b, '91-b-discover');
    }, { needs: async () => videoId !== null });

    await test('an upload queued in the wizard survives a reload and can be cancelled ("Annulé")', async () => {
      const a = tabs.a;
      const vh = a.locator('[data-testid="video-hub"]');
      await tab(vh, 'Upload');
      await vh.getByTestId('vh-pick').click();
      await vh.getByRole('button', { name: 'Suivant' }).click();
      await vh.getByLabel(/^Titre · 5-120c/).fill('Best of');
      await vh.getByLabel('Titre · 5-120c · 7').waitFor({ timeout: T });
      await vh.getByRole('button', { name: 'Suivant' }).click();
      await vh.getByTestId('vh-confirm').click();
      await toast(a, 'Upload lancé').waitFor({ timeout: T });
      await a.locator('[data-testid="video-hub"][data-tab="queue"]').waitFor({ timeout: T });
      // It moves on while the hub is open.
      await a.locator('[data-testid="vh-job"][data-status="transcoding"], [data-testid="vh-job"][data-status="thumb_gen"], [data-testid="vh-job"][data-status="failed"]').first().waitFor({ timeout: T });
      await shot(a, '91-queue');
      await reloadAs(h, a, A);
      const again = await openLibrary(a);
      await tab(again, "Files d'attente");
      const job = again.locator('[data-testid="vh-job"]').first();
      await job.waitFor({ timeout: T });
      assert((await job.innerText()).includes('Best of'), 'the job was lost on reload');
      if ((await job.getAttribute('data-status')) !== 'failed' && (await job.getAttribute('data-status')) !== 'done') {
        await job.getByRole('button', { name: 'Annuler' }).click();
        await toast(a, 'Annulé').waitFor({ timeout: T });
        await a.locator('[data-testid="vh-job"][data-status="failed"]').first().waitFor({ timeout: T });
        assert((await job.innerText()).includes('Annulé manuellement'), 'no cancel reason');
      }
      await shot(a, '91-queue-after-reload');
    });
  } finally {
    for (const t of Object.values(tabs)) await t?.close().catch(() => undefined);
    await standin?.stop();
  }
}
