// Media on the media host as new users meet it, against the tests' SFTP
// server: A crops and uploads an avatar, which the web root holds as a
// 256×256 JPEG and which shows again after a reload; A, owner of a group,
// uploads its banner; A posts a picture and B sees it in his feed; B reacts
// to A's comment under it; a VOD of B's expiring tomorrow raises the expiry
// banner and "Renouveler tout" clears it.
//
// The clients run without a window, so the native file dialog is answered
// in the page (the picked file lies in the client's data folder, which the
// file commands may read), and the media host's public https addresses are
// answered from the SFTP web root by request interception.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { answerFileDialog, budget, closeToasts, openClientAs, registerByCommand, sqlRunner, testWithShots, waitUntil } from '../support.mjs';
import { startSftp } from '../servers.mjs';

const PUBLIC = 'https://media.qu3nzo.test/qu3nzog4m1ng';
const WEB_ROOT = '/www';
const APP_FOLDER = 'com.quenzo.app';

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
/** A w×h RGB PNG with a colour gradient. */
function png(w, h) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    const o = y * (w * 3 + 1);
    for (let x = 0; x < w; x++) {
      rows[o + 1 + x * 3] = (x * 255) / w;
      rows[o + 2 + x * 3] = (y * 255) / h;
      rows[o + 3 + x * 3] = 160;
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

/** Width and height of a JPEG, read from its first frame header. */
function jpegSize(buf) {
  if (buf[0] !== 0xff || buf[1] !== 0xd8) return null;
  for (let i = 2; i + 9 < buf.length; ) {
    if (buf[i] !== 0xff) return null;
    const marker = buf[i + 1];
    const len = buf.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xc3) return { w: buf.readUInt16BE(i + 7), h: buf.readUInt16BE(i + 5) };
    i += 2 + len;
  }
  return null;
}

/** Every file below `dir`, as paths relative to it. */
function filesBelow(dir, prefix = '') {
  let out = [];
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) out = out.concat(filesBelow(full, `${prefix}${name}/`));
    else out.push(`${prefix}${name}`);
  }
  return out;
}

export default async function mediaUpload(h) {
  const { page, backend, hasCommand, assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const stamp = Date.now().toString(36);
  const a = newAccount('94a');
  const b = newAccount('94b');
  const root = mkdtempSync(join(tmpdir(), 'qzn-e2e-94-'));
  mkdirSync(join(root, `.${WEB_ROOT}`), { recursive: true });
  const homes = { a: mkdtempSync(join(tmpdir(), 'qzn-e2e-94-home-a-')), b: mkdtempSync(join(tmpdir(), 'qzn-e2e-94-home-b-')) };
  let sftp = null;
  let tabA = null;
  let tabB = null;
  let ids = {};
  let tokens = {};
  const picture = `Photo du jour ${stamp}`;
  const comment = `Magnifique ${stamp}`;

  const credentialsReady = async () => (await hasCommand('sftp_set_credential')) && (await hasCommand('sftp_clear_credential'));
  const need = (...cmds) => async () => (await credentialsReady()) && (await Promise.all(cmds.map(hasCommand))).every(Boolean);
  const withTabs = (more) => async () => !!tabA && (await more());
  const test = testWithShots(h, 'media-upload', () => ({ a: tabA, b: tabB }));
  const shot = (tab, name) => tab.screenshot({ path: join(artifacts, `${name}.png`) });
  const toast = (tab, text) => tab.locator('.qzn-toast').filter({ hasText: text }).first();

  /** Puts a picture in the client's data folder and makes it the dialog's next answer. */
  const offer = async (tab, who, name, bytes) => {
    const folder = join(homes[who], APP_FOLDER, 'e2e-picks');
    mkdirSync(folder, { recursive: true });
    const path = join(folder, name);
    writeFileSync(path, bytes);
    await tab.evaluate((p) => {
      window.__qznPick = p;
    }, path);
    return path;
  };
  /** The media host's public addresses, answered from the web root. */
  const serveMedia = (tab) =>
    tab.route(`${PUBLIC}/**`, (route) => {
      const rel = decodeURIComponent(new URL(route.request().url()).pathname.slice(new URL(PUBLIC).pathname.length));
      const file = join(root, `.${WEB_ROOT}`, rel);
      if (rel.includes('..')) return route.fulfill({ status: 403, body: '' });
      try {
        const body = readFileSync(file);
        const type = file.endsWith('.png') ? 'image/png' : file.endsWith('.webp') ? 'image/webp' : file.endsWith('.gif') ? 'image/gif' : 'image/jpeg';
        return route.fulfill({ status: 200, contentType: type, body });
      } catch {
        return route.fulfill({ status: 404, body: '' });
      }
    });
  const clientEnv = (who) => ({
    XDG_DATA_HOME: homes[who],
    QZN_MEDIA_HOST: '127.0.0.1',
    QZN_MEDIA_PORT: String(sftp.port),
    QZN_MEDIA_WEB_ROOT: WEB_ROOT,
    QZN_MEDIA_PUBLIC_BASE: PUBLIC,
    QZN_SSH_KNOWN_HOSTS: join(homes[who], 'known_hosts.json'),
  });
  /** What an earlier failed step left open (a dialog, toasts) is closed. */
  const settle = async (tab) => {
    for (let i = 0; i < 4 && (await tab.locator('[role="dialog"]').count()) > 0; i++) {
      await tab.keyboard.press('Escape');
      await tab.waitForTimeout(150);
    }
    await closeToasts(tab);
  };
  const openSettingsProfile = async (tab) => {
    await settle(tab);
    await tab.keyboard.press('Control+Comma');
    await tab.waitForSelector('[data-testid="settings"]', { timeout: T });
    await tab.click('[data-section="profile"]');
    await tab.waitForSelector('[data-testid="settings-profile"]', { timeout: T });
  };
  const leaveSettings = async (tab) => {
    if ((await tab.locator('[data-testid="settings"]').count()) > 0) await tab.getByRole('button', { name: 'Retour' }).first().click();
  };
  const postOfA = async () => sql(`SELECT id FROM posts WHERE user_id = ${ids.a} ORDER BY id DESC LIMIT 1`);
  /** B's client, on the feed. */
  const openB = async () => {
    if (!tabB) {
      tabB = await openClientAs(h, b, 'client-94b', clientEnv('b'));
      await serveMedia(tabB);
    }
    await tabB.bringToFront();
    await settle(tabB);
    await tabB.click('.qzn-bottomnav [data-tab="riror"]');
    await tabB.waitForSelector('[data-testid="feed"]', { timeout: T });
  };
  /** Drags the crop frame by (dx, dy) from its middle. */
  const dragFrame = async (tab, dx, dy) => {
    const box = await tab.locator('.qzn-crop-frame').boundingBox();
    await tab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await tab.mouse.down();
    await tab.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2 + dy, { steps: 5 });
    await tab.mouse.up();
  };

  try {
    await test('A and B sign in to clients whose media host is the SFTP test server', async () => {
      sftp = await startSftp({ root, user: 'media', password: `M3dia-${stamp}` });
      if (await credentialsReady()) {
        for (const [account, value] of [['user', sftp.user], ['password', sftp.password]]) {
          const r = await backend('sftp_set_credential', { account, value });
          assert(r.ok, `sftp_set_credential ${account}: ${r.error}`);
        }
        // The host comes from the clients' settings, not from a stored entry.
        await backend('sftp_clear_credential', { account: 'host' });
      }
      const ra = await registerByCommand(h, sql, a);
      const rb = await registerByCommand(h, sql, b);
      tokens = { a: ra.token, b: rb.token };
      ids = { a: ra.id, b: rb.id };
      // New accounts are held to a few posts a day for their first days.
      sql(`UPDATE users SET quarantine_lifted_at = NOW() WHERE id IN (${ids.a}, ${ids.b})`);
      tabA = await openClientAs(h, a, 'client-94a', clientEnv('a'), { init: answerFileDialog });
      await serveMedia(tabA);
    }, { needs: async () => (await page.locator('[data-testid="main-layout"]').count()) > 0 && (await hasCommand('auth_register')) });

    await test('A crops an avatar, the web root holds a 256×256 JPEG and it shows after a reload', async () => {
      await openSettingsProfile(tabA);
      await offer(tabA, 'a', 'portrait.png', png(1000, 500));
      await tabA.getByRole('button', { name: "Changer l'avatar" }).click();
      const dialog = tabA.getByRole('dialog', { name: "Recadrer l'avatar" });
      await dialog.waitFor({ timeout: T });
      await dialog.locator('.qzn-crop-frame').waitFor({ timeout: T });
      // Escape closes it and nothing is sent.
      await tabA.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: T });
      await tabA.getByRole('button', { name: "Changer l'avatar" }).click();
      await dialog.locator('.qzn-crop-frame').waitFor({ timeout: T });
      const before = await dialog.locator('.qzn-crop-info').innerText();
      assert(/^Crop : \d+ × \d+ px · source 1000 × 500$/.test(before), `footer says "${before}"`);
      await dragFrame(tabA, 400, 300);
      await shot(tabA, '94-avatar-crop');
      await dialog.getByRole('button', { name: 'Valider' }).click();
      await toast(tabA, 'Avatar mis à jour').waitFor({ timeout: budget(30000) });
      await dialog.waitFor({ state: 'detached', timeout: T });
      const jpegs = filesBelow(join(root, `.${WEB_ROOT}`)).filter((f) => f.endsWith('.jpg') || f.endsWith('.jpeg'));
      assert(jpegs.length === 1, `the web root holds ${JSON.stringify(jpegs)}`);
      const size = jpegSize(readFileSync(join(root, `.${WEB_ROOT}`, jpegs[0])));
      assert(size && size.w === 256 && size.h === 256, `the avatar is ${JSON.stringify(size)}`);
      const stored = sql(`SELECT avatar FROM user_profiles WHERE user_id = ${ids.a} ORDER BY updated_at DESC, id DESC LIMIT 1`);
      assert(stored.startsWith(`${PUBLIC}/`) && stored.includes(jpegs[0].split('/').pop()), `the profile points at ${stored}`);
      await tabA.reload();
      await tabA.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await openSettingsProfile(tabA);
      const img = tabA.locator(`[data-testid="settings-profile"] img[src^="${PUBLIC}/"]`).first();
      await img.waitFor({ timeout: T });
      await tabA.waitForFunction((el) => el.complete && el.naturalWidth === 256, await img.elementHandle(), { timeout: T });
      await shot(tabA, '94-avatar-after-reload');
      await leaveSettings(tabA);
    }, { needs: withTabs(need('upload_avatar_cropped')) });

    await test('A, owner of a group, uploads its banner from the administration', async () => {
      const groupName = `Atelier ${stamp}`;
      const created = await backend('group_create', { token: tokens.a, name: groupName, description: null, icon: null, country: 'FR', city: 'Lyon' });
      assert(created.ok, `group_create: ${created.error}`);
      const groupId = sql(`SELECT id FROM \`groups\` WHERE name = '${groupName}'`);
      await settle(tabA);
      await tabA.click('nav [data-tab="groupes"]');
      await tabA.waitForSelector('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]', { timeout: T });
      await tabA.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click({ timeout: T });
      await tabA.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
      await tabA.getByRole('tab', { name: 'Admin', exact: true }).click();
      await tabA.locator('[data-testid="group-admin"]').getByRole('tab', { name: 'Bannière', exact: true }).click();
      await tabA.locator('[data-testid="group-banner-tab"]').waitFor({ timeout: T });
      await offer(tabA, 'a', 'banniere.png', png(1600, 600));
      await tabA.click('[data-testid="group-banner-pick"]');
      const dialog = tabA.getByRole('dialog', { name: 'Recadrer la bannière' });
      await dialog.locator('.qzn-crop-frame').waitFor({ timeout: T });
      await dialog.getByText('Ratio 6:1 (1280×213).').waitFor({ timeout: T });
      // Dragged far past the corner, the frame stops at the picture's edge.
      await dragFrame(tabA, 2000, 2000);
      const frame = await dialog.locator('.qzn-crop-frame').boundingBox();
      const image = await dialog.locator('.qzn-crop-image').boundingBox();
      assert(Math.abs(frame.x + frame.width - (image.x + image.width)) < 1.5 && Math.abs(frame.y + frame.height - (image.y + image.height)) < 1.5, 'the frame left the picture');
      await dialog.getByRole('button', { name: 'Valider' }).click();
      await toast(tabA, 'Bannière mise à jour').waitFor({ timeout: budget(30000) });
      const url = sql(`SELECT banner_url FROM \`groups\` WHERE id = '${groupId}'`);
      assert(url.startsWith(`${PUBLIC}/`), `the banner is ${url}`);
      const preview = await tabA.locator('[data-testid="group-banner-preview"]').evaluate((el) => el.style.backgroundImage);
      assert(preview.includes(PUBLIC), `the preview shows ${preview}`);
      await shot(tabA, '94-group-banner');
    }, { needs: withTabs(need('upload_group_banner_cropped', 'group_create')) });

    await test('A posts a picture from the composer and B sees it in his feed', async () => {
      await settle(tabA);
      await tabA.click('.qzn-bottomnav [data-tab="riror"]');
      await tabA.waitForSelector('[data-testid="feed"]', { timeout: T });
      await tabA.click('[data-testid="feed-publish"]');
      const composer = tabA.locator('[data-testid="composer"]');
      await composer.waitFor({ timeout: T });
      await composer.locator('[role="tab"][data-type="IMAGE"]').click();
      await offer(tabA, 'a', 'photo.png', png(640, 480));
      await composer.getByRole('button', { name: 'Choisir une image' }).click();
      await composer.locator('[data-testid="composer-editor"]').click();
      await tabA.keyboard.type(picture);
      await composer.locator('[data-testid="composer-publish"]').click();
      await toast(tabA, 'Post publié').waitFor({ timeout: budget(30000) });
      const media = sql(`SELECT media_url FROM posts WHERE user_id = ${ids.a} ORDER BY id DESC LIMIT 1`);
      assert(media.startsWith(`${PUBLIC}/`), `the post's picture is ${media}`);
      await openB();
      const card = tabB.locator('[data-testid="feed"] [data-testid="post-card"]').filter({ hasText: picture }).first();
      await card.waitFor({ timeout: budget(20000) });
      const img = card.locator(`img[src^="${PUBLIC}/"]`).first();
      await img.waitFor({ timeout: T });
      await tabB.waitForFunction((el) => el.complete && el.naturalWidth > 0, await img.elementHandle(), { timeout: T });
      await shot(tabB, '94-feed-picture');
    }, { needs: withTabs(need('upload_post_image')) });

    await test("B reacts to A's comment under the picture", async () => {
      // Without the picture (no media host yet) the comment goes under a text post.
      if (!(await postOfA())) {
        const made = await backend('posts_create', { token: tokens.a, content: picture, scope: 'world', mediaType: null, mediaUrl: null });
        assert(made.ok, `posts_create: ${made.error}`);
      }
      const postId = await postOfA();
      const c = await backend('posts_comment_create', { token: tokens.a, postId: Number(postId), parentCommentId: null, content: comment, mediaUrl: null, mediaType: null });
      assert(c.ok, `posts_comment_create: ${c.error}`);
      await openB();
      const card = tabB.locator('[data-testid="feed"] [data-testid="post-card"]').filter({ hasText: picture }).first();
      await card.waitFor({ timeout: budget(20000) });
      await card.locator('[data-action="comment"]').click();
      const viewer = tabB.locator('[data-testid="post-viewer"]');
      const item = viewer.locator('[data-testid="comment"]').filter({ hasText: comment });
      await item.waitFor({ timeout: T });
      await item.getByRole('button', { name: 'Ajouter une réaction' }).click();
      await item.locator('[role="menuitem"][data-kind="love"]').click();
      await item.locator('.qzn-reaction-chip.mine[data-kind="love"]').waitFor({ timeout: T });
      const commentId = await item.getAttribute('data-comment-id');
      // The chip turns at once; the row follows the answer.
      let rows = '';
      await waitUntil(h, "B's reaction stored", () => (rows = sql(`SELECT COUNT(*) FROM comment_reactions WHERE comment_id = ${commentId} AND user_id = ${ids.b} AND kind = 'love'`)) === '1', T).catch(() => undefined);
      assert(rows === '1', `comment_reactions holds ${rows} row(s) for B`);
      await shot(tabB, '94-comment-reaction');
      // The reaction stays once the conversation is opened again.
      await tabB.keyboard.press('Escape');
      await viewer.waitFor({ state: 'detached', timeout: T });
      await card.locator('[data-action="comment"]').click();
      await viewer.locator('[data-testid="comment"]').filter({ hasText: comment }).locator('.qzn-reaction-chip.mine[data-kind="love"] span').filter({ hasText: '1' }).waitFor({ timeout: T });
      await tabB.keyboard.press('Escape');
    }, { needs: withTabs(async () => (await hasCommand('comments_reaction')) && (await hasCommand('posts_create'))) });

    await test('a VOD expiring tomorrow raises the banner and "Renouveler tout" clears it', async () => {
      // B's own VOD: the clients share one credential store, so a reload signs
      // in whoever signed in last, here B.
      sql(`INSERT INTO video_channels (owner_id, name) VALUES (${ids.b}, 'Chaîne ${stamp}') ON DUPLICATE KEY UPDATE name = name`);
      const channel = sql(`SELECT id FROM video_channels WHERE owner_id = ${ids.b}`);
      sql(`INSERT INTO videos_published (channel_id, title, video_url, expires_at) VALUES (${channel}, 'VOD ${stamp}', '${PUBLIC}/vod-${stamp}.mp4', DATE_ADD(NOW(), INTERVAL 1 DAY))`);
      const vod = sql(`SELECT id FROM videos_published WHERE channel_id = ${channel} ORDER BY id DESC LIMIT 1`);
      await tabB.reload();
      await tabB.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      const banner = tabB.locator('[data-testid="expiring-media-banner"]');
      await banner.waitFor({ timeout: T });
      await shot(tabB, '94-expiring-banner');
      await banner.getByRole('button', { name: 'Renouveler tout' }).click();
      await banner.waitFor({ state: 'detached', timeout: T });
      const days = Number(sql(`SELECT TIMESTAMPDIFF(DAY, NOW(), expires_at) FROM videos_published WHERE id = ${vod}`));
      assert(days >= 27, `the VOD now expires in ${days} days`);
      await tabB.reload();
      await tabB.waitForSelector('[data-testid="main-layout"]', { timeout: T });
      await tabB.waitForTimeout(1500);
      assert((await banner.count()) === 0, 'the banner came back after a reload');
    }, { needs: async () => !!tabB && (await hasCommand('media_expiring_list')) && (await hasCommand('media_renew')) });
  } finally {
    await tabA?.close().catch(() => undefined);
    await tabB?.close().catch(() => undefined);
    for (const account of ['user', 'password']) await backend('sftp_clear_credential', { account }).catch(() => undefined);
    await sftp?.stop().catch(() => undefined);
    for (const dir of [root, homes.a, homes.b]) rmSync(dir, { recursive: true, force: true });
  }
}
