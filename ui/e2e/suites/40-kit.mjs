// Shared kit in the real shell: the avatar fallback in the user menu and the
// report command with the argument shapes the report dialog sends.
import { createHash } from 'node:crypto';
import { sqlRunner } from '../support.mjs';

export default async function kit(h) {
  const { test, page, backend, hasCommand, assert, shot, T, account } = h;
  const onLayout = async () => (await page.locator('[data-testid="main-layout"]').count()) > 0;

  await test('the user menu shows the avatar initials and the styled name', async () => {
    const avatar = page.locator('[data-testid="user-menu"] [data-testid="avatar"]');
    await avatar.waitFor({ timeout: T });
    // No avatar is stored and the media host is out of reach: the initials stay on their gradient.
    const initials = avatar.locator('.qzn-avatar-initials');
    await initials.waitFor({ timeout: T });
    // The name shown is the nickname when the account has one (a suite
    // before this one may have set it), else the pseudo.
    const nickname = sqlRunner(h.dbUrl)(`SELECT COALESCE(nickname, '') FROM users WHERE email = '${account.email}'`);
    const words = (nickname.trim() || account.pseudo).split(/\s+/);
    const expected = (words.length > 1 ? words[0][0] + words[words.length - 1][0] : words[0].slice(0, 2)).toUpperCase();
    assert((await initials.innerText()) === expected, `initials ${await initials.innerText()} instead of ${expected}`);
    const bg = await initials.evaluate((el) => getComputedStyle(el).backgroundImage);
    assert(bg.startsWith('linear-gradient'), `background ${bg}`);
    await page.click('[data-testid="user-menu"]');
    const name = await page.locator('[data-testid="user-name"] .qzn-username').innerText();
    const shown = nickname.trim() || account.pseudo;
    assert(name === shown || name.startsWith(shown), `menu shows ${name}`);
    await shot('40-kit-user-menu');
    await page.click('[data-testid="user-menu"]');
  }, { needs: onLayout });

  await test('the back end takes a report shaped as the report dialog sends it', async () => {
    const challenge = (await backend('bot_js_challenge_issue')).value ?? {};
    const jsToken = createHash('sha256').update(`${challenge.nonce}${challenge.salt}`, 'utf8').digest('hex');
    const login = await backend('auth_login', { email: account.email, password: account.password, honeypot: '', jsNonce: challenge.nonce ?? '', jsToken, tzOffsetMinutes: 0 });
    assert(login.ok, `sign-in failed: ${login.error}`);
    const token = login.value?.token ?? login.value?.session?.token;
    assert(typeof token === 'string' && token, `no token in ${JSON.stringify(login.value).slice(0, 200)}`);
    const input = { contentKind: 'post', contentId: String(Date.now()), targetUserId: null, category: 'spam', reason: 'x'.repeat(1000), evidenceTranscript: null };
    const first = await backend('report_create', { token, input });
    assert(first.ok, `report refused: ${first.error}`);
    assert(first.value.category === 'spam' && first.value.status === 'open', JSON.stringify(first.value).slice(0, 200));
    const again = await backend('report_create', { token, input });
    assert(again.ok === false && /déjà signalé/.test(again.error), `second report answered ${JSON.stringify(again)}`);
    // A numeric target id is what the dialog sends; a text id is refused by the back end.
    const textId = await backend('report_create', { token, input: { ...input, contentId: `${input.contentId}-b`, targetUserId: '999999' } });
    assert(textId.ok === false, 'a text target id was accepted');
  }, { needs: async () => (await onLayout()) && (await hasCommand('report_create')) });
}
