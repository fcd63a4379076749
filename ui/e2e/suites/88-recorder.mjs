// The desktop recorder as a new user finds it, on a client of his own whose
// desktop is a private X server (Xvfb): "Studio vidéo › Enregistrer" records
// the screen (no audio, no webcam); after a little over 15 s "Dernières 15s"
// in "Auto-Highlight" cuts the last 15 s from the file being written; the
// recording is stopped; ffprobe finds H.264 video in both files and the clip
// lasts about 15 s. The clip stays listed after a reload and its deletion
// removes the file. Then the same user records from his party's stream tab
// and reads "Dernier fichier : …".
import { execFileSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { budget, closeToasts, openTabAt, publicPartyOf, sqlRunner, startDesktopClient, startXvfb, testWithShots } from '../support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A private X server with something on it to record; answers its display and a stop. */
async function startDisplay() {
  const { server, display } = await startXvfb('1280x720x24');
  return { display, stop: () => server.kill('SIGTERM') };
}

/** What ffprobe reads of a media file: its stream codecs and its duration in seconds. */
function probe(path) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name:format=duration', '-of', 'json', path], { encoding: 'utf8' });
  const j = JSON.parse(out);
  return { codecs: (j.streams ?? []).map((s) => s.codec_name), duration: Number(j.format?.duration ?? NaN) };
}

export default async function recorderSuite(h) {
  const { page, hasCommand, assert, T, newAccount, dbUrl, artifacts } = h;
  const COMMANDS = ['stream_check_ffmpeg', 'stream_capture_start', 'stream_capture_stop', 'stream_capture_status', 'stream_get_output_path', 'stream_clip_trim', 'highlights_default_output_path', 'highlights_file_size', 'highlights_delete_file'];
  const known = new Map();
  const has = async (cmd) => {
    if (!known.has(cmd)) known.set(cmd, await hasCommand(cmd));
    return known.get(cmd);
  };
  // The suite before this one may leave the page reloading: wait for the
  // layout rather than count it at once.
  const layoutShown = () => page.locator('[data-testid="main-layout"]').first().waitFor({ timeout: T }).then(() => true, () => false);
  const needs = async () => (await layoutShown()) && (await Promise.all(COMMANDS.map(has))).every(Boolean);
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const who = newAccount('rec');
  const guest = newAccount('recg');
  let x = null;
  let tab = null;
  let client = null;
  let party = null;
  let recording = null;
  let clip = null;
  // The recordings this suite made, removed at its end.
  const files = [];
  const ready = async () => !!tab && (await needs());
  const test = testWithShots(h, 'recorder', () => ({ rec: tab }));
  const shot = (name) => tab.screenshot({ path: `${artifacts}/${name}.png` });

  /** Opens "Studio vidéo" in the media scope, then its sub-section `label`. */
  const openStudio = async (label) => {
    await tab.bringToFront();
    await closeToasts(tab);
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="media"]');
    await tab.getByRole('button', { name: 'Studio vidéo', exact: true }).or(tab.getByRole('tab', { name: 'Studio vidéo', exact: true })).first().click({ timeout: T });
    await tab.getByRole('button', { name: label, exact: true }).or(tab.getByRole('tab', { name: label, exact: true })).first().click({ timeout: T });
  };

  try {
    await test('a new user opens "Studio vidéo › Enregistrer" on a client whose desktop is an X server', async () => {
      x = await startDisplay();
      party = await publicPartyOf(h, sql, { host: who, guest, groupName: `Rec ${stamp}`, title: `Rec party ${stamp}` });
      // The client sees the X server as its desktop; its own window stays off it.
      client = await startDesktopClient(h, x.display, 'client-rec');
      tab = await openTabAt(h, client.url, who, 'client-rec');
      await openStudio('Enregistrer');
      await tab.locator('[data-testid="recorder-screen"]').waitFor({ timeout: T });
      // The encoder is found: no installation notice, the start button is live.
      await tab.locator('[data-testid="recorder-start"]:not([disabled])').waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="encoder-failed"]').count()) === 0, 'the encoder was not found');
      await shot('88-recorder-idle');
    }, { needs });

    await test('the voice-driven avatar replaces the webcam and draws its face from the microphone', async () => {
      await tab.click('[data-testid="recorder-avatar"]');
      await tab.locator('[data-testid="puppet-avatar"] canvas').waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="recorder-webcam"]').count()) === 0, 'the webcam switch is still offered');
      await tab.click('[data-template="pirate"]');
      // The pirate's background fills the canvas corner.
      await tab.waitForFunction(() => {
        const c = document.querySelector('[data-testid="puppet-avatar"] canvas');
        const d = c?.getContext('2d')?.getImageData(1, 107, 1, 1).data;
        return !!d && d[0] === 0x0c && d[1] === 0x4a && d[2] === 0x6e;
      }, null, { timeout: T });
      await shot('88-recorder-avatar');
      await tab.keyboard.press('Escape');
      await tab.click('[data-testid="recorder-avatar"]');
      await tab.locator('[data-testid="recorder-webcam"]').waitFor({ timeout: T });
      assert((await tab.locator('[data-testid="puppet-avatar"]').count()) === 0, 'the avatar stays after being switched off');
    }, { needs: ready });

    await test('"Démarrer la capture" records the desktop and the clock runs', async () => {
      await tab.click('[data-testid="recorder-start"]');
      await tab.locator('.qzn-toast').filter({ hasText: 'Capture démarrée' }).waitFor({ timeout: T });
      assert((await tab.locator('.qzn-toast').filter({ hasText: 'Capture démarrée' }).innerText()).includes('30 fps'), 'the start toast does not say 30 fps');
      await tab.locator('[data-testid="recorder-elapsed"]').waitFor({ timeout: T });
      await tab.waitForFunction(() => /ENREGISTREMENT 00:0[2-9]/.test(document.querySelector('[data-testid="recorder-elapsed"]')?.textContent ?? ''), null, { timeout: T });
      await shot('88-recorder-running');
    }, { needs: ready });

    await test('after a little over 15 s, "Dernières 15s" in "Auto-Highlight" cuts a clip from the running file', async () => {
      await openStudio('Auto-Highlight');
      const clock = tab.locator('[data-testid="highlights-clock"][data-capturing="true"]');
      await clock.waitFor({ timeout: T });
      await tab.waitForFunction(() => Number(document.querySelector('[data-testid="highlights-clock"]')?.getAttribute('data-elapsed') || 0) >= 17, null, { timeout: budget(30000) });
      await tab.getByRole('button', { name: 'Dernières 15s' }).click();
      await tab.locator('.qzn-toast').filter({ hasText: 'Highlight créé' }).waitFor({ timeout: budget(30000) });
      const row = tab.locator('[data-testid="highlight-row"]').first();
      await row.waitFor({ timeout: T });
      clip = await row.getAttribute('data-path');
      assert(clip && existsSync(clip), `the clip file ${clip} does not exist`);
      assert((await row.getAttribute('data-lost')) === 'false', 'the new clip reads as lost');
      assert((await row.innerText()).includes('Highlight 15s'), 'the clip is not labelled "Highlight 15s"');
      await shot('88-highlights-clip');
    }, { needs: ready });

    await test('"Arrêter la capture" ends the recording; ffprobe finds H.264 in the recording and in the 15 s clip', async () => {
      await openStudio('Enregistrer');
      await tab.click('[data-testid="recorder-stop"]');
      await tab.locator('[data-testid="recorder-path"]').waitFor({ timeout: budget(20000) });
      recording = (await tab.locator('[data-testid="recorder-path"]').innerText()).trim();
      files.push(recording);
      assert(/quenzo_stream_\d+(-\d+)?\.mp4$/.test(recording), `unexpected recording path ${recording}`);
      const rec = probe(recording);
      assert(rec.codecs.includes('h264'), `the recording holds ${rec.codecs.join(', ')}`);
      assert(rec.duration >= 17, `the recording lasts ${rec.duration} s`);
      const cut = probe(clip);
      assert(cut.codecs.includes('h264'), `the clip holds ${cut.codecs.join(', ')}`);
      // Cut on key frames (one a second): about the window asked for.
      assert(cut.duration >= 13 && cut.duration <= 17, `the clip lasts ${cut.duration} s`);
      await shot('88-recorder-stopped');
    }, { needs: ready });

    await test('the clip stays listed after a reload, and deleting it removes its file', async () => {
      await tab.reload();
      await tab.locator('[data-testid="main-layout"]').waitFor({ timeout: T });
      await openStudio('Auto-Highlight');
      const row = tab.locator(`[data-testid="highlight-row"][data-path="${clip}"]`);
      await row.waitFor({ timeout: T });
      await tab.locator('[data-testid="highlights-clock"][data-capturing="false"]').waitFor({ timeout: T });
      // Without a recording the cut buttons wait for one.
      assert(await tab.getByRole('button', { name: 'Dernières 15s' }).isDisabled(), 'a clip can be asked for without a recording');
      await row.locator('[data-testid="highlight-delete"]').click();
      await row.waitFor({ state: 'detached', timeout: T });
      assert(!existsSync(clip), 'the clip file is still there');
      await tab.getByText("Aucun highlight pour l'instant").waitFor({ timeout: T });
      await shot('88-highlights-empty');
    }, { needs: ready });

    await test('the party stream tab records locally and shows "Dernier fichier : …"', async () => {
      const channelId = sql(`SELECT id FROM party_channels WHERE party_id = ${party.partyId} AND is_default = 1`);
      await tab.bringToFront();
      await closeToasts(tab);
      await tab.click('[data-testid="scope-trigger"]');
      await tab.click('[role="option"][data-scope="servers"]');
      const pane = tab.locator('[data-testid="parties-pane"]:not([hidden])');
      await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
      await pane.locator('[data-testid="parties-search"]').fill(party.code.toLowerCase());
      await pane.locator(`[data-testid="party-row"][data-party-id="${party.partyId}"]`).click({ timeout: budget(6000) + T });
      const screen = pane.locator(`[data-testid="party-screen"][data-party-id="${party.partyId}"]`);
      await screen.locator(`[data-testid="party-channel"][data-channel-id="${channelId}"] .qzn-pch-open`).click({ timeout: T });
      const view = screen.locator(`[data-testid="party-channel-view"][data-channel-id="${channelId}"]`);
      await view.locator('[role="tab"][data-tab="stream"]').click({ timeout: T });
      const block = view.locator('[data-testid="party-recording"]');
      await block.locator('[data-testid="party-recording-start"]').click({ timeout: T });
      await block.locator('[data-testid="party-recording-stop"]').waitFor({ timeout: T });
      await sleep(3000);
      await shot('88-party-recording');
      await block.locator('[data-testid="party-recording-stop"]').click();
      const last = block.locator('[data-testid="party-recording-last"]');
      await last.waitFor({ timeout: budget(20000) });
      const text = await last.innerText();
      const path = text.replace(/^Dernier fichier : /, '').trim();
      assert(text.startsWith('Dernier fichier : ') && path !== recording, `the block reads "${text}"`);
      files.push(path);
      assert(probe(path).codecs.includes('h264'), 'the party recording holds no H.264 video');
      await shot('88-party-recorded');
    }, { needs: ready });
  } finally {
    if (tab) await tab.close().catch(() => undefined);
    if (client) await client.stop();
    x?.stop();
    for (const f of files) rmSync(f, { force: true });
    await sleep(200);
  }
}
