// Game servers on loopback for the end-to-end suites of the server tools: a
// Source RCON server over TCP, a Quake-engine (ioquake3, ETLegacy) RCON
// server over UDP, and the tests' SFTP/SSH server. Each records what the
// client sent, so a suite can check what reached "the game".
//
// `answers` (both RCON servers) maps a command to its reply: a text, or a
// function (command) -> text (or a promise of one). A command not found as
// written is looked up by its first word; else the reply is empty.
import { execFileSync, spawn } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { chownSync, copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

async function answerFor(answers, command) {
  const trimmed = command.trim();
  const reply = answers?.[trimmed] ?? answers?.[trimmed.split(/\s+/)[0]];
  if (typeof reply === 'function') return String((await reply(trimmed)) ?? '');
  return reply == null ? '' : String(reply);
}

// Source packet: size (body + 10), id, type (little-endian 32-bit), body, two zeros.
const SOURCE_AUTH = 3;
const SOURCE_COMMAND = 2;
const SOURCE_AUTH_ANSWER = 2;
const SOURCE_VALUE = 0;
const SOURCE_MAX_BODY = 4096 - 10;

function sourcePacket(id, type, body) {
  const text = Buffer.from(body, 'utf8');
  const out = Buffer.alloc(14 + text.length);
  out.writeInt32LE(text.length + 10, 0);
  out.writeInt32LE(id, 4);
  out.writeInt32LE(type, 8);
  text.copy(out, 12);
  return out;
}

/** A Source RCON server on 127.0.0.1 (random port). The authentication is
 *  answered as the games do (an empty value packet, then the answer with the
 *  request's id or -1); each command gets its reply in value packets of at
 *  most 4096 bytes. Records `.passwords` (every one tried), `.commands`
 *  (every command of an authenticated connection), `.connections`. */
export async function startFakeRcon({ password = '', answers = {} } = {}) {
  const fake = { passwords: [], commands: [], connections: 0, port: 0 };
  const sockets = new Set();
  const server = createServer((socket) => {
    fake.connections += 1;
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => undefined);
    let pending = Buffer.alloc(0);
    let authed = false;
    // Packets are answered in the order they came, even when a reply waits on a promise.
    let queue = Promise.resolve();
    const handle = async (id, type, body) => {
      if (type === SOURCE_AUTH) {
        fake.passwords.push(body);
        authed = body === password;
        socket.write(sourcePacket(id, SOURCE_VALUE, ''));
        socket.write(sourcePacket(authed ? id : -1, SOURCE_AUTH_ANSWER, ''));
        return;
      }
      if (type !== SOURCE_COMMAND || !authed) return;
      fake.commands.push(body);
      const reply = Buffer.from(await answerFor(answers, body), 'utf8');
      if (reply.length === 0) {
        socket.write(sourcePacket(id, SOURCE_VALUE, ''));
        return;
      }
      for (let at = 0; at < reply.length; at += SOURCE_MAX_BODY) {
        socket.write(sourcePacket(id, SOURCE_VALUE, reply.subarray(at, at + SOURCE_MAX_BODY).toString('utf8')));
      }
    };
    socket.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= 4) {
        const size = pending.readInt32LE(0);
        if (size < 10 || size > 4096) {
          socket.destroy();
          return;
        }
        if (pending.length < 4 + size) return;
        const id = pending.readInt32LE(4);
        const type = pending.readInt32LE(8);
        const body = pending.subarray(12, 4 + size - 2).toString('utf8');
        pending = pending.subarray(4 + size);
        queue = queue.then(() => handle(id, type, body)).catch(() => socket.destroy());
      }
    });
  });
  await new Promise((r, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', r);
  });
  fake.port = server.address().port;
  fake.stop = async () => {
    for (const s of sockets) s.destroy();
    await new Promise((r) => server.close(() => r()));
  };
  return fake;
}

const OOB = Buffer.from([0xff, 0xff, 0xff, 0xff]);

/** A Quake-engine RCON server on UDP 127.0.0.1 (random port): a datagram
 *  "\xff\xff\xff\xffrcon {password} {command}" is answered with
 *  "\xff\xff\xff\xffprint\n{reply}"; a wrong password with
 *  "Bad rconpassword.", and none set with "No rconpassword set on the
 *  server.", as ioquake3 does. Records `.passwords` and `.commands` (every
 *  request, whatever its password). */
export async function startFakeQuake({ password = '', answers = {} } = {}) {
  const fake = { passwords: [], commands: [], port: 0 };
  const socket = createSocket('udp4');
  socket.on('message', async (msg, from) => {
    if (msg.length < 4 || !msg.subarray(0, 4).equals(OOB)) return;
    const text = msg.subarray(4).toString('utf8');
    const m = /^rcon (\S*) ?([\s\S]*)$/.exec(text);
    if (!m) return;
    const [, tried, command] = m;
    fake.passwords.push(tried);
    fake.commands.push(command.replace(/\n$/, ''));
    let reply;
    if (!password) reply = 'No rconpassword set on the server.\n';
    else if (tried !== password) reply = 'Bad rconpassword.\n';
    else reply = await answerFor(answers, command).catch(() => '');
    socket.send(Buffer.concat([OOB, Buffer.from(`print\n${reply}`, 'utf8')]), from.port, from.address);
  });
  await new Promise((r, reject) => {
    socket.once('error', reject);
    socket.bind(0, '127.0.0.1', r);
  });
  fake.port = socket.address().port;
  fake.stop = () => new Promise((r) => socket.close(() => r()));
  return fake;
}

// One host key for every SFTP server of the run: the client trusts a key per
// host and port on first use, and a port the kernel hands out again to a later
// server must not present another key.
let sharedHostKey = null;
function hostKeyFor(scratch, runAs) {
  if (!sharedHostKey) {
    sharedHostKey = join(mkdtempSync(join(tmpdir(), 'qzn-e2e-sftp-key-')), 'host_key');
    execFileSync('/usr/bin/python3', ['-W', 'ignore', '-c', 'import asyncssh, sys; asyncssh.generate_private_key("ssh-ed25519").write_private_key(sys.argv[1])', sharedHostKey]);
  }
  const key = join(scratch, 'host_key');
  copyFileSync(sharedHostKey, key);
  if (runAs) chownSync(key, runAs.uid, runAs.gid);
  return key;
}

/** The tests' SFTP server (tests/support/sftp_server.py) on 127.0.0.1 with
 *  one password account; files live below `root` (a new temporary folder
 *  when none is given, removed by `.stop()`), exec requests run bash there.
 *  Every server of the run presents the same host key. Answers `.port`,
 *  `.root`, `.stop()`. */
export async function startSftp({ root: folder, user = 'gamer', password = 'secret', runAs = null } = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'qzn-e2e-sftp-'));
  const files = folder ?? mkdtempSync(join(tmpdir(), 'qzn-e2e-sftp-root-'));
  // `runAs` {uid, gid}: the server (and every command it runs) as an unprivileged account.
  // The account may not reach the checkout (a private clone folder): it runs
  // a copy of the server script kept in its own scratch folder.
  let script = join(root, 'tests/support/sftp_server.py');
  if (runAs) {
    const copy = join(scratch, 'sftp_server.py');
    copyFileSync(script, copy);
    script = copy;
    for (const p of [scratch, files, copy]) chownSync(p, runAs.uid, runAs.gid);
  }
  const child = spawn('/usr/bin/python3', ['-W', 'ignore', script, files, hostKeyFor(scratch, runAs), user, password], { stdio: ['ignore', 'pipe', 'pipe'], ...(runAs ? { uid: runAs.uid, gid: runAs.gid } : {}) });
  const exited = new Promise((r) => child.once('exit', r));
  let errors = '';
  child.stderr.on('data', (d) => {
    errors += d;
  });
  const port = await new Promise((resolvePort, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the SFTP server did not start: ${errors}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^(\d+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolvePort(Number(m[1]));
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the SFTP server exited with ${code}: ${errors}`));
    });
  });
  return {
    port,
    root: files,
    user,
    password,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      rmSync(scratch, { recursive: true, force: true });
      if (!folder) rmSync(files, { recursive: true, force: true });
    },
  };
}

// The clip-sharing service's developer API (QZN_MEDAL_API_ROOT) on loopback.
export { startMedalStandin } from './medal-standin.mjs';
