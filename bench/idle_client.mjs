// One idle, signed-in client: opens the running client's page (QZN_IDLE_URL)
// in headless Chromium, registers a fresh account through the form (which
// signs it in), lets the start-up work settle, then leaves the page
// alone for QZN_IDLE_SECONDS (60) while its polls run. Around that idle
// stretch it runs QZN_IDLE_MARK (a shell command) with "start" and "stop", so
// that the caller can read the database server's counters.
// Run through bench/idle_statements.sh.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');
const idleSeconds = Number(process.env.QZN_IDLE_SECONDS ?? 60);
const settleSeconds = Number(process.env.QZN_IDLE_SETTLE_SECONDS ?? 20);
const mark = (phase) => execFileSync('bash', ['-c', `${process.env.QZN_IDLE_MARK} ${phase}`], { stdio: 'inherit' });
const T = 20000;

const url = process.env.QZN_IDLE_URL;
const profile = mkdtempSync(join(tmpdir(), 'qzn-idle-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QZN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let status = 0;
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  await page.waitForSelector('[data-testid="onboarding"]', { timeout: T });
  await page.getByRole('button', { name: 'Passer', exact: true }).click();
  await page.waitForSelector('[data-testid="login-form"]', { timeout: T });
  await page.getByRole('button', { name: 'Créer un compte' }).click();
  const stamp = Date.now().toString(36);
  const password = `Motdepasse${stamp.slice(-3)}9A`;
  await page.fill('#register-email', `idle-${stamp}@qu3nzo.test`);
  await page.fill('#register-pseudo', `idle_${stamp}`.slice(0, 20));
  await page.fill('#register-password', password);
  await page.fill('#register-confirm', password);
  const label = await page.locator('label[for="register-captcha"]').innerText();
  const m = /(\d+)\s*([+−])\s*(\d+)/.exec(label);
  if (!m) throw new Error(`captcha question not found in "${label}"`);
  await page.fill('#register-captcha', String(m[2] === '+' ? Number(m[1]) + Number(m[3]) : Number(m[1]) - Number(m[3])));
  await page.click('[data-testid="register-form"] button[type="submit"]');
  await page.waitForSelector('[data-testid="main-layout"]', { timeout: T });
  console.log(`[idle] signed in; settling ${settleSeconds} s`);
  await page.waitForTimeout(settleSeconds * 1000);
  mark('start');
  console.log(`[idle] idle for ${idleSeconds} s`);
  await page.waitForTimeout(idleSeconds * 1000);
  mark('stop');
  if ((await page.locator('[data-testid="main-layout"]').count()) === 0) throw new Error('the page left the signed-in layout');
} catch (e) {
  console.error(`[idle] ${e?.stack ?? e}`);
  status = 1;
} finally {
  await context.close().catch(() => undefined);
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
