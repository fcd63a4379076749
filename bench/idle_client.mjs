// One idle, signed-in client, phase by phase: opens the running client's page
// (QZN_IDLE_URL) in headless Chromium (software WebGL, as a machine without
// a graphics card draws the globes), registers a fresh account through the
// form (which signs it in), then leaves each screen of QZN_IDLE_PHASES alone
// for QZN_IDLE_SECONDS while its polls run. Around each phase it runs
// QZN_IDLE_MARK (a shell command) with "start NAME" and "stop NAME", so that
// the caller can read the database server's counters, and it writes to
// QZN_IDLE_REPORT one line per phase: the name, the CPU seconds a minute of
// the browser's processes and the back end's (QZN_IDLE_CLIENT_PID) RSS in MB.
// The "restart" phase runs QZN_IDLE_RESTART (a shell command that stops the
// database server and starts it again) on the home screen, then measures
// QZN_IDLE_RESTART_MINUTES one-minute phases "restart-1", "restart-2", ….
// Run through bench/idle_statements.sh.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { appendFileSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');
const idleSeconds = Number(process.env.QZN_IDLE_SECONDS ?? 180);
const settleSeconds = Number(process.env.QZN_IDLE_SETTLE_SECONDS ?? 20);
const phases = (process.env.QZN_IDLE_PHASES ?? 'no-page home party after-party dms groups after-groups restart').split(/\s+/).filter(Boolean);
const restartMinutes = Number(process.env.QZN_IDLE_RESTART_MINUTES ?? 6);
const mark = (what, phase) => execFileSync('bash', ['-c', `${process.env.QZN_IDLE_MARK} ${what} ${phase}`], { stdio: 'inherit' });
const clockTicks = 100;

/** CPU seconds used so far by the processes whose command line names `tag`. */
function cpuOf(tag) {
  let ticks = 0;
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(tag)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone meanwhile.
    }
  }
  return ticks / clockTicks;
}
const rssMb = () => {
  try {
    return (Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${process.env.QZN_IDLE_CLIENT_PID}/status`, 'utf8'))[1]) / 1024).toFixed(0);
  } catch {
    return '-';
  }
};
/** One phase: marks, waits, and reports the browser's CPU and the back end's RSS. */
async function phase(name, tag, wait, seconds = idleSeconds) {
  if (!phases.includes(name) && !(name.startsWith('restart-') && phases.includes('restart'))) return;
  console.log(`[idle] phase ${name}: ${seconds} s`);
  mark('start', name);
  const cpu0 = cpuOf(tag);
  const t0 = Date.now();
  await wait(seconds * 1000);
  const minutes = (Date.now() - t0) / 60000;
  const cpu = ((cpuOf(tag) - cpu0) / minutes).toFixed(2);
  mark('stop', name);
  if (process.env.QZN_IDLE_REPORT) appendFileSync(process.env.QZN_IDLE_REPORT, `${name} ${cpu} ${rssMb()}\n`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Commands the way the page calls them, for the set-up of the party phase.
const launch = new URL(process.env.QZN_IDLE_URL ?? 'http://127.0.0.1/');
const launchKey = new URLSearchParams(launch.hash.slice(1)).get('key') ?? '';
async function backend(cmd, args = {}) {
  const res = await fetch(`${launch.origin}/invoke/${cmd}`, { method: 'POST', headers: { 'X-Qzn-Key': launchKey, 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
  const answer = await res.json();
  if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
  return answer.value;
}
async function challenge() {
  const c = (await backend('bot_js_challenge_issue')) ?? {};
  return { jsNonce: c.nonce ?? '', jsToken: createHash('sha256').update(`${c.nonce}${c.salt}`, 'utf8').digest('hex') };
}
/** A public party of a new group of the signed-in account, opened from the parties scope. */
async function openNewParty(page, who) {
  const login = await backend('auth_login', { email: who.email, password: who.password, honeypot: '', tzOffsetMinutes: 0, ...(await challenge()) });
  const token = login?.token ?? login?.session?.token;
  const name = `Idle ${Date.now().toString(36)}`;
  const group = await backend('group_create', { token, name, description: null, icon: null, country: 'FR', city: 'Lyon' });
  const groupId = group?.id ?? group?.group_id;
  const party = await backend('group_party_create', { token, groupId, partyType: 'community', title: name, gameSlug: 'rust', capacity: null, connectionInfo: null, description: null, visibility: 'public' });
  await page.click('[data-testid="scope-trigger"]');
  await page.click('[role="option"][data-scope="servers"]');
  const pane = page.locator('[data-testid="parties-pane"]:not([hidden])');
  await pane.locator('[data-testid="parties-screen"][data-mode="list"]').waitFor({ timeout: T });
  await pane.locator('[data-testid="parties-search"]').fill(String(party.public_code).toLowerCase());
  await pane.locator(`[data-testid="party-row"][data-party-id="${party.id}"]`).click({ timeout: T });
  await page.locator(`[data-testid="party-screen"][data-party-id="${party.id}"]`).waitFor({ timeout: T });
  await page.waitForTimeout(3000);
}
/** The text channel of a new group of the signed-in account, opened from the groups pane as a member reads it. */
async function openNewGroupChannel(page, who) {
  const login = await backend('auth_login', { email: who.email, password: who.password, honeypot: '', tzOffsetMinutes: 0, ...(await challenge()) });
  const token = login?.token ?? login?.session?.token;
  const name = `Salon ${Date.now().toString(36)}`;
  const group = await backend('group_create', { token, name, description: null, icon: null, country: 'FR', city: 'Lyon' });
  const groupId = group?.id ?? group?.group_id;
  await backend('channel_create', { token, groupId, name: 'discussion', channelType: 'text', topic: null, emoji: null, color: null });
  await page.click('nav [data-tab="groupes"]');
  await page.locator('[data-testid="groups-pane"]:not([hidden]) [data-testid="groups-list"]').waitFor({ timeout: T });
  await page.locator(`[data-testid="group-row"][data-group-id="${groupId}"]`).click({ timeout: T });
  await page.locator(`[data-testid="group-page"][data-group-id="${groupId}"]`).waitFor({ timeout: T });
  await page.getByRole('tablist', { name: 'Sections du groupe' }).getByRole('tab', { name: 'Channels' }).click();
  await page.locator('[data-testid="channel-card"][data-channel-name="discussion"] .qzn-ch-card-open').click({ timeout: T });
  await page.locator('[data-testid="channel-chat"]').waitFor({ timeout: T });
  await page.waitForTimeout(3000);
}
const T = 20000;

const url = process.env.QZN_IDLE_URL;
const profile = mkdtempSync(join(tmpdir(), 'qzn-idle-chromium-'));
// The client alone, before any page, once its start-up work is over.
if (phases.includes('no-page') && process.env.QZN_IDLE_SETTLED) {
  console.log('[idle] waiting for the client to settle');
  execFileSync('bash', ['-c', process.env.QZN_IDLE_SETTLED], { stdio: 'inherit' });
}
await phase('no-page', profile, sleep);
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QZN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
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
  const email = `idle-${stamp}@qu3nzo.test`;
  await page.fill('#register-email', email);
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
  const idle = (ms) => page.waitForTimeout(ms);
  // Each screen through the bottom navigation, left alone.
  const open = async (tab) => {
    await page.click(`[data-tab="${tab}"]`);
    await page.waitForTimeout(3000);
  };
  await phase('home', profile, idle);
  if (phases.includes('party')) {
    await openNewParty(page, { email, password });
    await phase('party', profile, idle);
    // Leaving the party screen for the home screen: its polls must end.
    await page.click('[data-testid="scope-trigger"]');
    await page.click('[role="option"][data-scope="globe"]');
    await page.waitForTimeout(5000);
    await phase('after-party', profile, idle);
  }
  if (phases.includes('dms')) await open('amis');
  await phase('dms', profile, idle);
  if (phases.includes('groups')) await openNewGroupChannel(page, { email, password });
  await phase('groups', profile, idle);
  if (phases.includes('after-groups')) await open('globe');
  await phase('after-groups', profile, idle);
  if (phases.includes('restart') && process.env.QZN_IDLE_RESTART) {
    await open('globe');
    console.log('[idle] restarting the database server');
    execFileSync('bash', ['-c', process.env.QZN_IDLE_RESTART], { stdio: 'inherit' });
    for (let minute = 1; minute <= restartMinutes; minute++) await phase(`restart-${minute}`, profile, idle, 60);
  }
  if ((await page.locator('[data-testid="main-layout"]').count()) === 0) throw new Error('the page left the signed-in layout');
} catch (e) {
  console.error(`[idle] ${e?.stack ?? e}`);
  status = 1;
} finally {
  await context.close().catch(() => undefined);
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
