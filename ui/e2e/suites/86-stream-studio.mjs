// The stream studio as a new streamer would use it: the seed scenes are
// there, a text source is added, retyped and dragged (it stops at the stage
// edge), the scenes switch with their number keys (or a chosen one) and
// the composition survives a reload. "Diffuser" goes live: the loopback stand-in of the
// signalling server gets "register-stream" with the stream's fields and a
// thumbnail, another user's live browser lists the stream within one
// refresh, a viewer in another tab receives the picture peer to peer with
// the data channel's messages, asks for audio only and is answered, and the
// mute keys work while live, and "Voir mon Stream" shows what goes out. "Arrêter" sends "stop-stream", the stream
// leaves the lists and the recorded broadcast lands on the media server.
import { fileURLToPath } from 'node:url';
import { budget, closeToasts, openClientAs, registerByCommand, sqlRunner } from '../support.mjs';
import { startStreamingStandin } from '../streaming-standin.mjs';

// The socket client's browser bundle, loaded into the viewer's blank tab.
const SOCKET_CLIENT = fileURLToPath(new URL('../../node_modules/socket.io-client/dist/socket.io.min.js', import.meta.url));

/** The viewer's side, run in a tab of its own: joins the stream through the
 *  stand-in, answers the streamer's offer and records what arrives. */
function viewerScript({ url, streamId }) {
  const log = (window.__viewer = { tracks: [], messages: [], state: 'new', errors: [] });
  const socket = window.io(url, { transports: ['websocket'] });
  let pc = null;
  let channel = null;
  window.__askQuality = (layer) => channel?.send(JSON.stringify({ type: 'quality_request', layer, scene_id: null }));
  socket.on('connect', () => socket.emit('set-username', 'viewer_e2e', () => socket.emit('join-stream', streamId)));
  socket.on('webrtc-offer', async ({ senderId, offer }) => {
    try {
      pc = new RTCPeerConnection({ iceServers: [] });
      pc.ontrack = (e) => log.tracks.push(e.track.kind);
      pc.onconnectionstatechange = () => (log.state = pc.connectionState);
      pc.ondatachannel = (e) => {
        channel = e.channel;
        log.label = channel.label;
        channel.onmessage = (m) => log.messages.push(JSON.parse(m.data));
      };
      pc.onicecandidate = (e) => e.candidate && socket.emit('ice-candidate', { targetId: senderId, candidate: e.candidate.toJSON() });
      await pc.setRemoteDescription(offer);
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      socket.emit('webrtc-answer', { targetId: senderId, answer: { type: answer.type, sdp: answer.sdp } });
    } catch (e) {
      log.errors.push(String(e));
    }
  });
  socket.on('ice-candidate', ({ candidate }) => pc?.addIceCandidate(candidate).catch(() => undefined));
  socket.on('stream-ended', () => (log.ended = true));
}

// The stand-in real-time server listens on the port the tested build names.
export const exclusive = ['real-time stand-in'];

export default async function streamStudio(h) {
  const { test, page, assert, shot, T } = h;
  const standin = await startStreamingStandin();
  let viewer = null;
  const hits = () => page.locator('[data-testid="studio-hitbox"]');
  const box = async (loc) => page.evaluate((el) => ({ left: parseFloat(el.style.left), top: parseFloat(el.style.top), width: parseFloat(el.style.width), height: parseFloat(el.style.height) }), await loc.elementHandle());
  const activeScene = () => page.getAttribute('[data-testid="studio-scene"][data-active]', 'data-scene');

  /** The media hub on one of its sections, through the scope menu and its tabs. */
  async function openHubSection(on, name) {
    await closeToasts(on);
    await on.click('[data-testid="scope-trigger"]');
    await on.click('[role="option"][data-scope="media"]');
    const hub = on.locator('[data-testid="streaming-hub"]');
    await hub.waitFor({ timeout: T });
    await hub.locator('.qzn-hub-nav [role="tablist"]').first().getByRole('tab', { name, exact: true }).click();
    return hub;
  }
  /** Médias › Diffuser › Studio. */
  async function openStudio(on = page) {
    const hub = await openHubSection(on, 'Diffuser');
    await hub.locator('.qzn-hub-nav [role="tablist"]').nth(1).getByRole('tab', { name: 'Studio', exact: true }).click();
    await on.waitForSelector('[data-testid="stream-studio"] [data-testid="studio-canvas"]', { timeout: T });
  }
  /** Another user's client on Médias › Découvrir, live streams only. */
  async function openLiveBrowser(on) {
    const hub = await openHubSection(on, 'Découvrir');
    await hub.locator('[data-testid="hub-discover"] [data-filter="live"]').click();
    await hub.locator('[data-testid="live-browser"]').waitFor({ timeout: T });
  }
  // The live browser refreshes its list this often.
  const LIVE_REFRESH_MS = 10000;
  let other = null;

  try {
    await test('the studio opens on the seed scenes, Main active, its canvas drawing', async () => {
      await page.evaluate(() => localStorage.removeItem('qu3nzo.stream-studio.v1'));
      await openStudio();
      const scenes = await page.locator('[data-testid="studio-scene"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-scene')));
      assert(JSON.stringify(scenes) === '["Main","BRB"]', `scenes ${scenes}`);
      assert((await activeScene()) === 'Main', 'Main is not active');
      const names = await page.locator('[data-testid="studio-source"]').allInnerTexts();
      assert(names.map((n) => n.trim()).join('|') === '🅣 Bandeau pseudo|📹 Caméra principale|🖥️ Écran', `sources ${names}`);
      // The webcam of Main is hidden: two boxes on the stage.
      assert((await hits().count()) === 2, `hit boxes ${await hits().count()}`);
      // The compositor draws: the banner's text is on the canvas (not only the background).
      await page.waitForFunction(() => {
        const c = document.querySelector('[data-testid="studio-canvas"]');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < d.length; i += 4 * 97) if (d[i] > 60 || d[i + 1] > 60) return true;
        return false;
      }, null, { timeout: T });
      await shot('86-studio-seed');
    });

    await test('a text source is added, retyped and dragged; it stops at the stage edge', async () => {
      await page.click('[data-testid="studio-add-text"]');
      const props = page.locator('[data-testid="studio-properties"][data-kind="text"]');
      await props.waitFor({ timeout: T });
      await page.fill('[data-testid="studio-prop-text"]', 'GG :gg: e2e');
      await page.fill('[data-testid="studio-prop-name"]', 'Bandeau e2e');
      await page.locator('[data-testid="studio-prop-text"]').focus();
      await page.getByText('Bandeau e2e').first().waitFor({ timeout: T });
      const hit = page.locator('[data-testid="studio-hitbox"][data-selected]');
      const before = await box(hit);
      assert(before.left === 10 && before.top === 85, `new text box at ${JSON.stringify(before)}`);
      const stage = await page.locator('[data-testid="studio-stage"]').boundingBox();
      const b = await hit.boundingBox();
      const start = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + stage.width * 0.05, start.y - stage.height * 0.25, { steps: 8 });
      await page.mouse.up();
      const moved = await box(hit);
      assert(Math.abs(moved.left - 15) < 1 && Math.abs(moved.top - 60) < 1, `dragged to ${JSON.stringify(moved)}`);
      // Far past the right and bottom edges: x stops at 1 − w, y at 1 − h.
      const b2 = await hit.boundingBox();
      await page.mouse.move(b2.x + 10, b2.y + 5);
      await page.mouse.down();
      await page.mouse.move(b2.x + 10 + stage.width, b2.y + 5 + stage.height, { steps: 6 });
      await page.mouse.up();
      const edge = await box(hit);
      assert(Math.abs(edge.left + edge.width - 100) < 0.01 && Math.abs(edge.top + edge.height - 100) < 0.01, `past the edge: ${JSON.stringify(edge)}`);
      const x = await page.inputValue('[data-testid="studio-box-x"]');
      assert(x === '20', `X field shows ${x}`);
      await shot('86-studio-text-dragged');
    });

    await test('number keys switch the scenes, but not while typing; a chosen key replaces the digit; the studio survives a reload', async () => {
      await page.locator('[data-testid="studio-title"]').focus();
      await page.keyboard.press('2');
      assert((await activeScene()) === 'Main', 'a key typed in the title switched the scene');
      await page.fill('[data-testid="studio-title"]', '');
      await page.locator('[data-testid="studio-stage"]').click({ position: { x: 5, y: 5 } });
      await page.keyboard.press('2');
      await page.waitForSelector('[data-testid="studio-scene"][data-active][data-scene="BRB"]', { timeout: T });
      await shot('86-studio-brb');
      await page.keyboard.press('1');
      await page.waitForSelector('[data-testid="studio-scene"][data-active][data-scene="Main"]', { timeout: T });
      // BRB gets the key "b" in place of its digit; Escape while choosing keeps it.
      const brbKey = page.locator('[data-testid="studio-scene"][data-scene="BRB"] .qzn-studio-key');
      await brbKey.click();
      await page.keyboard.press('Shift+B');
      await page.waitForFunction(() => document.querySelector('[data-testid="studio-scene"][data-scene="BRB"] .qzn-studio-key')?.textContent === 'B', null, { timeout: T });
      assert((await activeScene()) === 'Main', 'choosing the key switched the scene');
      await brbKey.click();
      await page.keyboard.press('Escape');
      assert((await brbKey.innerText()) === 'B', 'Escape changed the key');
      await page.keyboard.press('2');
      assert((await activeScene()) === 'Main', 'the digit still switches to BRB');
      await page.keyboard.press('b');
      await page.waitForSelector('[data-testid="studio-scene"][data-active][data-scene="BRB"]', { timeout: T });
      await page.keyboard.press('1');
      await page.waitForSelector('[data-testid="studio-scene"][data-active][data-scene="Main"]', { timeout: T });
      await page.reload();
      await h.signedIn();
      await openStudio();
      await page.getByText('Bandeau e2e').first().waitFor({ timeout: T });
      assert((await hits().count()) === 3, 'the added source is gone after a reload');
    });

    let streamId = null;
    let me = null;
    await test('"Diffuser" registers the stream with its fields and a thumbnail; the live list shows it', async () => {
      await closeToasts(page);
      standin.clear();
      await page.evaluate(() => {
        window.__questEvents = [];
        window.addEventListener('qu3nzo:quest-event', (e) => window.__questEvents.push(e.detail));
      });
      await page.fill('[data-testid="studio-title"]', 'Ranked e2e');
      await page.check('[data-testid="studio-record"]');
      await page.click('[data-testid="studio-go-live"]');
      const reg = await standin.waitFor((e) => e.event === 'register-stream', T);
      const info = reg.payload;
      assert(JSON.stringify(Object.keys(info)) === '["customStreamId","title","game","streamerName","quality","fps","streamerUserId"]', `fields ${Object.keys(info)}`);
      const quality = await page.inputValue('[data-testid="studio-quality"]');
      assert(Number(info.streamerUserId) > 0 && typeof info.fps === 'number', `ids ${JSON.stringify(info)}`);
      // The page may be signed in with another suite's account by now: the
      // streamer is whoever the stream names, checked against the database.
      const sql = sqlRunner(h.dbUrl);
      const names = sql(`SELECT username, COALESCE(nickname, '') FROM users WHERE id = ${Number(info.streamerUserId)}`).split('\t');
      me = info.streamerName;
      assert(names.includes(me), `streamer ${me} is not user ${info.streamerUserId} (${names})`);
      assert(info.title === 'Ranked e2e' && info.game === 'Qu3nzo' && info.quality === quality, `info ${JSON.stringify(info)}`);
      assert(info.customStreamId.startsWith(`${me.toLowerCase().replace(/[^a-z0-9]+/g, '-')}-`), `stream id ${info.customStreamId}`);
      streamId = info.customStreamId;
      const intro = standin.received.filter((e) => e.socketId === reg.socketId).map((e) => e.event);
      assert(intro[0] === 'set-username' && intro[1] === 'set-userid', `introduction ${intro}`);
      await page.waitForSelector('[data-testid="studio-controls"][data-status="live"]', { timeout: T });
      await page.getByText('Ta scène Studio est diffusée.').waitFor({ timeout: T });
      const thumb = await standin.waitFor((e) => e.event === 'stream-thumbnail', budget(10000));
      assert(thumb.payload.streamId === streamId && /^data:image\/jpeg;base64,/.test(thumb.payload.thumbnail), 'no JPEG thumbnail');
      const dims = await page.evaluate((src) => new Promise((r) => { const i = new Image(); i.onload = () => r([i.width, i.height]); i.src = src; }), thumb.payload.thumbnail);
      assert(dims[0] === 320, `thumbnail ${dims}`);
      const res = await fetch(`${standin.url}/api/streams/live`).then((r) => r.json());
      assert(res.streams.some((s) => s.customStreamId === streamId && s.thumbnail), 'the live list lacks the stream or its thumbnail');
      // Another user's live browser lists it within one refresh.
      const watcher = h.newAccount('st86');
      await registerByCommand(h, sql, watcher);
      other = await openClientAs(h, watcher, 'watcher');
      await openLiveBrowser(other);
      const card = other.locator(`[data-testid="live-card"][data-stream-id="${streamId}"]`);
      await card.waitFor({ timeout: LIVE_REFRESH_MS + 5000 });
      assert((await card.innerText()).includes('Ranked e2e'), `the card reads ${await card.innerText()}`);
      await other.screenshot({ path: `${h.artifacts}/86-studio-listed-elsewhere.png` });
      await page.bringToFront();
      const events = await page.evaluate(() => window.__questEvents);
      assert(events.some((e) => e.event === 'stream:started' && 'city' in e && 'country' in e), `page events ${JSON.stringify(events)}`);
      await shot('86-studio-live');
    });

    await test('a viewer receives the stream peer to peer with its data channel and may ask for audio only', async () => {
      assert(streamId, 'not live');
      viewer = await page.context().newPage();
      // A page of the stand-in's own origin: the socket and the page are one site.
      await viewer.goto(`${standin.url}/api/streams/live`);
      await viewer.addScriptTag({ path: SOCKET_CLIENT });
      await page.bringToFront();
      await viewer.evaluate(viewerScript, { url: standin.url, streamId });
      await viewer.waitForFunction(() => window.__viewer.state === 'connected', null, { timeout: budget(20000) }).catch(async (e) => {
        const seen = standin.received.map((r) => r.event).join(',');
        throw new Error(`viewer ${JSON.stringify(await viewer.evaluate(() => window.__viewer))}; stand-in got ${seen}: ${e.message}`);
      });
      await viewer.waitForFunction(() => window.__viewer.messages.some((m) => m.type === 'quality_ack'), null, { timeout: T });
      const v = await viewer.evaluate(() => window.__viewer);
      assert(v.label === 'meta', `channel ${v.label}`);
      assert(v.tracks.includes('video') && v.tracks.includes('audio'), `tracks ${v.tracks}`);
      const types = v.messages.map((m) => m.type);
      assert(JSON.stringify(types.slice(0, 5)) === '["scene_manifest","stream_info","panels_info","party_info","quality_ack"]', `messages ${types}`);
      const manifest = v.messages[0];
      assert(manifest.scenes.map((s) => `${s.label}:${s.type}`).join(',') === 'Main:split,BRB:split', `manifest ${JSON.stringify(manifest.scenes)}`);
      assert(v.messages[1].title === 'Ranked e2e' && v.messages[3].party === null, 'stream info or party');
      await page.waitForFunction(() => /·\s*1/.test(document.querySelector('[data-testid="studio-stop"]')?.textContent ?? ''), null, { timeout: T });
      await viewer.evaluate(() => window.__askQuality('audio'));
      await viewer.waitForFunction(() => window.__viewer.messages.some((m) => m.type === 'quality_ack' && m.applied_layer === 'audio'), null, { timeout: T });
      const ack = (await viewer.evaluate(() => window.__viewer.messages)).find((m) => m.applied_layer === 'audio');
      assert(ack.applied_resolution.bitrate_kbps === 96 && ack.applied_resolution.h === 0, `audio ack ${JSON.stringify(ack)}`);
      // A scene switch reaches the viewer as a new manifest.
      await page.locator('[data-testid="studio-stage"]').click({ position: { x: 5, y: 5 } });
      await page.keyboard.press('b');
      await viewer.waitForFunction(() => window.__viewer.messages.filter((m) => m.type === 'scene_manifest').at(-1)?.active_scene_id !== window.__viewer.messages[0].active_scene_id, null, { timeout: T });
      await page.keyboard.press('1');
      // While live, "m" and "s" mute the microphone and the stream's sound.
      await page.keyboard.press('m');
      await page.waitForSelector('[data-testid="studio-mic"][aria-pressed="true"]', { timeout: T });
      await page.keyboard.press('s');
      await page.waitForSelector('[data-testid="studio-audio"][aria-pressed="true"]', { timeout: T });
      await shot('86-studio-live-muted');
      await page.keyboard.press('m');
      await page.keyboard.press('s');
      await page.waitForSelector('[data-testid="studio-mic"][aria-pressed="false"]', { timeout: T });
      await page.waitForSelector('[data-testid="studio-audio"][aria-pressed="false"]', { timeout: T });
      await shot('86-studio-live-viewer');
      // "Voir mon Stream": the outgoing picture and the upload to the viewer; Escape closes it.
      await page.click('[data-testid="studio-self"]');
      await page.waitForFunction(() => {
        const v = document.querySelector('[data-testid="studio-selfview"]');
        return v && v.readyState >= 2 && v.videoWidth > 0;
      }, null, { timeout: T });
      await page.waitForFunction(() => /1 spectateur/.test(document.querySelector('[data-testid="studio-upload"]')?.textContent ?? ''), null, { timeout: T });
      await shot('86-studio-self-view');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="studio-selfview"]', { state: 'detached', timeout: T });
    });

    await test('"Arrêter" sends stop-stream, the stream leaves the lists, the recording is uploaded', async () => {
      await page.bringToFront();
      await page.click('[data-testid="studio-stop"]');
      await standin.waitFor((e) => e.event === 'stop-stream', T);
      await page.getByText('Enregistrement prêt').waitFor({ timeout: T });
      await page.waitForSelector('[data-testid="studio-controls"][data-status="idle"]', { timeout: T });
      const res = await fetch(`${standin.url}/api/streams/live`).then((r) => r.json());
      assert(!res.streams.some((s) => s.customStreamId === streamId), 'the stream is still listed');
      if (viewer) await viewer.waitForFunction(() => window.__viewer.ended === true, null, { timeout: T });
      if (other) await other.locator(`[data-testid="live-card"][data-stream-id="${streamId}"]`).waitFor({ state: 'detached', timeout: LIVE_REFRESH_MS + 5000 });
      const end = Date.now() + T;
      while (!standin.uploads.some((u) => u.kind === 'recording') && Date.now() < end) await page.waitForTimeout(200);
      const up = standin.uploads.find((u) => u.kind === 'recording');
      assert(up, 'no recording reached the media server');
      assert(up.contentType === 'application/octet-stream' && up.size > 1000, `upload ${up.contentType} ${up.size}`);
      assert(JSON.stringify(Object.keys(up.query)) === '["userId","pseudo","mime","title","description","game","durationMs"]', `query ${Object.keys(up.query)}`);
      assert(up.query.pseudo === me && up.query.title === 'Ranked e2e' && up.query.mime.startsWith('video/'), `query ${JSON.stringify(up.query)}`);
      // The WebM header of the recorded file.
      assert(up.body.subarray(0, 4).toString('hex') === '1a45dfa3', 'the upload is not a WebM file');
      await shot('86-studio-stopped');
      await closeToasts(page);
    });
  } finally {
    await viewer?.close().catch(() => undefined);
    await other?.close().catch(() => undefined);
    await page.bringToFront().catch(() => undefined);
    await page.uncheck('[data-testid="studio-record"]').catch(() => undefined);
    await standin.stop();
  }
}
