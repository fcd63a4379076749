// End-to-end run of the front end: the suites in parallel shards. Each shard
// is a process of its own (shard.mjs) with its own database (a copy of the
// base schema named after QZN_E2E_DB_URL's, suffixed with the shard number),
// data folders, keyring, browser, clients and ports; the suites are handed
// out one at a time, the longest first (by the last run's times), so no
// shard waits on another. Prints every shard's lines prefixed with its
// number, then one "N passed, N failed" line for the whole run.
//
// QZN_E2E_SHARDS forces the number of shards (default: half the cores, at
// least 2, and no more than the free memory holds at about 1.5 GB a shard);
// QZN_E2E_SUITES (a pattern) runs only the matching suites. Every wait of
// the suites scales with the load of the run's own cores (support.mjs): the factor at
// the start, each suite's, and the time of each phase are printed.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, freemem, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ownCoresBusy, slowFactor } from './support.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = join(root, 'build/test-artifacts');
mkdirSync(artifacts, { recursive: true });
const started = Date.now();

const baseUrl = process.env.QZN_E2E_DB_URL;
if (!baseUrl) {
  console.error('[e2e] QZN_E2E_DB_URL is not set');
  console.log('0 passed, 1 failed');
  process.exit(1);
}

// Suites named "*private-network*" need the tunnel tests' private network:
// they run only in the run made there (QZN_E2E_PRIVATE_NETWORK=1), alone.
const inPrivateNetwork = process.env.QZN_E2E_PRIVATE_NETWORK === '1';
const only = process.env.QZN_E2E_SUITES ? new RegExp(process.env.QZN_E2E_SUITES) : null;
const suiteDir = join(root, 'ui/e2e/suites');
const suites = readdirSync(suiteDir).filter((f) => f.endsWith('.mjs') && (!only || only.test(f)) && f.includes('private-network') === inPrivateNetwork);

// The last run's time of each suite (this checkout's, else the one kept in
// the repository); a suite never timed counts as a long one.
const timesFile = join(artifacts, 'e2e-durations.json');
const readTimes = (file) => {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
};
const times = { ...readTimes(join(root, 'ui/e2e/durations.json')), ...readTimes(timesFile) };
const known = Object.values(times).sort((a, b) => b - a);
const unknownTime = known[Math.floor(known.length / 4)] ?? 60000;
const pending = [...suites].sort((a, b) => (times[b] ?? unknownTime) - (times[a] ?? unknownTime) || a.localeCompare(b));
// What a suite must hold alone while it runs (its `exclusive` export: e.g.
// the stand-in real-time server on its fixed port): no two suites holding
// the same thing run at once.
const exclusive = new Map();
for (const file of suites) {
  const suite = await import(pathToFileURL(join(suiteDir, file)).href);
  exclusive.set(file, suite.exclusive ?? []);
}
// Another run on this machine (another checkout's) may want the same thing:
// a resource is also an exclusive lock on a file of the temporary folder,
// held by a `flock` process for as long as the suite runs.
const lockFile = (r) => join(tmpdir(), `qzn-e2e-${r.replace(/[^a-z0-9]+/gi, '-')}.lock`);
const lockAcross = (r) =>
  new Promise((ok) => {
    const p = spawn('flock', ['-n', '-x', lockFile(r), 'sh', '-c', 'echo held; exec cat'], { stdio: ['pipe', 'pipe', 'ignore'] });
    p.stdout.once('data', () => ok(p));
    p.once('exit', () => ok(null));
    p.once('error', () => ok(null));
  });
const unlock = (p) => p.stdin.end();
// Each resource held by this run, with its lock.
const held = new Map();
// The suite each shard is running.
const running = new Map();
/** The longest pending suite whose resources are free here and in every
 *  other run, taken from the list for shard `shard`. */
async function takeNext(shard) {
  for (const file of pending) {
    const wants = exclusive.get(file);
    if (wants.some((r) => held.has(r))) continue;
    const locks = [];
    for (const r of wants) {
      const lock = await lockAcross(r);
      if (!lock) break;
      locks.push([r, lock]);
    }
    if (locks.length < wants.length) {
      locks.forEach(([, lock]) => unlock(lock));
      continue;
    }
    for (const [r, lock] of locks) held.set(r, lock);
    pending.splice(pending.indexOf(file), 1);
    running.set(shard, file);
    return file;
  }
  return null;
}
/** Shard `shard` is done with its suite (or ended in the middle of it). */
function release(shard) {
  const file = running.get(shard);
  running.delete(shard);
  for (const r of exclusive.get(file) ?? []) {
    if (held.has(r)) unlock(held.get(r));
    held.delete(r);
  }
  return file;
}
// One hand-out at a time: two shards asking at once never get one suite.
let handing = Promise.resolve();

// A suite mostly waits (on polls, on the other client, on the browser), so
// even two cores keep two shards busy: measured on two cores, two shards
// took 0.6 of one shard's time. Each shard's browser, clients and database
// take about 1.5 GB at their peak.
const cores = availableParallelism();
const shardMemory = 1.5 * 1024 ** 3;
const byMemory = Math.max(1, Math.floor(freemem() / shardMemory));
const wanted = Number(process.env.QZN_E2E_SHARDS) || Math.min(Math.max(2, Math.floor(cores / 2)), byMemory);
const shardCount = Math.max(1, Math.min(wanted, inPrivateNetwork ? 1 : Math.max(1, suites.length)));

// The database of shard `n`: the address's database name with "_n".
const url = new URL(baseUrl);
const baseName = url.pathname.slice(1) || 'qzn_ui_e2e';
const shardUrl = (n) => {
  const u = new URL(baseUrl);
  u.pathname = `/${baseName}_${n}`;
  return u.toString();
};
const mariadb = (args, input) => {
  const socket = url.searchParams.get('socket');
  const server = socket ? ['--socket', socket] : ['-h', url.hostname, '-P', url.port || '3306'];
  return execFileSync('mariadb', [...server, '-u', decodeURIComponent(url.username), `-p${decodeURIComponent(url.password)}`, ...args], { input, encoding: 'utf8' });
};
const schema = readFileSync(join(root, 'db/schema.sql'), 'utf8');
const phaseTimes = [];
let phaseStart = Date.now();
const phaseOver = (name) => {
  const line = `[time] e2e ${name}: ${Math.round((Date.now() - phaseStart) / 1000)} s`;
  phaseTimes.push(line);
  console.log(line);
  phaseStart = Date.now();
};
for (let n = 1; n <= shardCount; n++) {
  const name = `${baseName}_${n}`;
  mariadb(['-e', `DROP DATABASE IF EXISTS \`${name}\`; CREATE DATABASE \`${name}\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci`]);
  mariadb([name], schema);
}

// The suites are handed out over loopback: a shard asks for the next one
// when it has finished the last.
const done = [];
const queue = createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    const asked = new URL(req.url, 'http://127.0.0.1');
    const path = asked.pathname;
    const shard = Number(asked.searchParams.get('shard'));
    if (path === '/next') {
      handing = handing.then(async () => {
        const suite = await takeNext(shard);
        // Every pending suite waits for something another shard (or run)
        // holds: ask again.
        res.end(JSON.stringify(suite ? { suite } : { suite: null, wait: pending.length > 0 }));
      }).catch((e) => res.end(JSON.stringify({ suite: null, wait: true, error: String(e) })));
      return;
    }
    if (path === '/done') {
      try {
        done.push(JSON.parse(body));
      } catch {
        // A shard that ended mid-report: its time is not kept.
      }
      release(shard);
    }
    res.end('{}');
  });
});
await new Promise((r) => queue.listen(0, '127.0.0.1', r));
const queueUrl = `http://127.0.0.1:${queue.address().port}`;

phaseOver('databases');
console.log(`[e2e] ${suites.length} suites in ${shardCount} shard(s) on ${cores} core(s)`);
console.log(`[e2e] own cores ${Math.round(ownCoresBusy() * 100)}% busy at the start: slow factor ${slowFactor}`);
const work = mkdtempSync(join(tmpdir(), 'qzn-e2e-shards-'));
const failedBlocks = [];

/** Runs shard `n` in a private D-Bus session with a keyring of its own;
 *  answers its "N passed, N failed" counts. */
function runShard(n) {
  return new Promise((finish) => {
    const child = spawn('bash', ['-c', '. scripts/lib/keyring.sh; qzn_with_keyring "$0" node ui/e2e/shard.mjs', join(work, `keyring-${n}`)], {
      cwd: root,
      env: { ...process.env, QZN_E2E_DB_URL: shardUrl(n), QZN_E2E_SHARD: String(n), QZN_E2E_QUEUE: queueUrl, QZN_E2E_PRELUDE_TESTS: n === 1 ? '1' : '0' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let counts = null;
    // What it reported so far, in case it ends before its summary.
    const seen = { passed: 0, failed: 0 };
    let block = null;
    const prefix = shardCount > 1 ? `[s${n}] ` : '';
    const onLine = (line) => {
      const m = /^(\d+) passed, (\d+) failed$/.exec(line);
      if (m) {
        counts = { passed: Number(m[1]), failed: Number(m[2]) };
        return;
      }
      // A failure's block (its line and the indented ones after it) is
      // repeated at the end of the run.
      if (line.startsWith('PASS ')) seen.passed += 1;
      if (line.startsWith('FAIL ')) {
        seen.failed += 1;
        block = [`${prefix}${line}`];
        failedBlocks.push(block);
      } else if (block && line.startsWith('  ')) {
        block.push(`${prefix}${line}`);
      } else {
        block = null;
      }
      console.log(`${prefix}${line}`);
    };
    const lines = (stream, write) => {
      let rest = '';
      stream.on('data', (d) => {
        rest += d;
        const parts = rest.split('\n');
        rest = parts.pop();
        parts.forEach(write);
      });
      stream.on('end', () => rest && write(rest));
    };
    lines(child.stdout, onLine);
    lines(child.stderr, (l) => process.stderr.write(`${prefix}${l}\n`));
    // A process the shard left behind may keep its output open: the shard is
    // over when it exits, and what it printed arrives within moments.
    child.on('exit', (code) => {
      // A shard that ended in the middle of a suite gives back what it held.
      const cut = release(n);
      if (cut) console.log(`${prefix}[e2e] the shard ended during ${cut}`);
      const end = () => finish(counts ?? { passed: seen.passed, failed: seen.failed + 1, crashed: code });
      const grace = setTimeout(() => {
        child.stdout.destroy();
        child.stderr.destroy();
        end();
      }, 3000);
      child.on('close', () => {
        clearTimeout(grace);
        end();
      });
    });
  });
}

const results = await Promise.all(Array.from({ length: shardCount }, (_, i) => runShard(i + 1)));
queue.close();
phaseOver('suites');
rmSync(work, { recursive: true, force: true });

// This run's times order the next run's suites.
const kept = readTimes(timesFile);
for (const d of done) kept[d.suite] = d.ms;
writeFileSync(timesFile, `${JSON.stringify(kept, null, 2)}\n`);

let passed = 0;
let failed = 0;
results.forEach((r, i) => {
  passed += r.passed;
  failed += r.failed;
  if (r.crashed !== undefined) console.log(`[e2e] shard ${i + 1} ended without its summary (exit ${r.crashed})`);
});
if (pending.length) {
  console.log(`[e2e] suites never run: ${pending.join(', ')}`);
  failed += pending.length;
}
if (failedBlocks.length) {
  console.log('[e2e] failures:');
  for (const b of failedBlocks) console.log(b.join('\n'));
}
const slowest = [...done].sort((a, b) => b.ms - a.ms).slice(0, 5).map((d) => `${d.suite} ${Math.round(d.ms / 1000)} s`);
if (slowest.length) console.log(`[e2e] slowest suites: ${slowest.join(', ')}`);
const factors = done.map((d) => d.factor).filter((f) => typeof f === 'number');
if (factors.length) console.log(`[e2e] slow factor ${slowFactor} at the start, ${Math.min(...factors)} to ${Math.max(...factors)} over the suites`);
console.log(phaseTimes.join('\n'));
console.log(`[e2e] ${Math.round((Date.now() - started) / 1000)} s in ${shardCount} shard(s)`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
