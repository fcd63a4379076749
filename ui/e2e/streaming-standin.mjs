// A loopback stand-in for the stream signalling server and the media server
// the live features talk to (both outside the client): a socket.io server on
// 127.0.0.1:3000 that relays the streaming events between the page's
// clients, plus the media server's HTTP routes (the live list, asset and
// recording uploads). The end-to-end build points the page at it
// (VITE_QZN_SIGNALING_URL, VITE_QZN_MEDIA_SERVER_URL, set by scripts/test)
// and the client's content policy allows it (QZN_REALTIME_HOST=127.0.0.1).
//
// Everything it receives is recorded, so a suite can check what reached
// "the server": `received` (every socket event {event, socketId, payload,
// at}), `uploads` ({kind, query, contentType, size, body}), `streams` (the
// registered streams, by stream id), `recordings` (the recorded lives, by
// id) and `recordingCalls` ({method, path, userId, body} of every call on
// them).
//
// Recorded lives: an uploaded recording is kept for its `userId`, private,
// for a month; `seedRecording({userId, ...})` adds one directly. The owner
// lists them ("/api/recordings/mine"), changes their visibility (PATCH),
// renews them (POST ".../renew", one more month from now) and deletes them
// (DELETE); ".../file" plays them (the owner, or anyone once public). Every
// recording plays the same short WebM, made with ffmpeg when the stand-in
// starts. Like the real server it knows the user only by the id it is sent.
//
// Given `sql` (a statement runner on the run's database, see support.mjs) it
// also plays the real-time server's part there: a `streams` row per
// registered stream ('live', then 'ended' once stopped) and a `stream_bans`
// row per "mod-ban". Its payment pages answer that no creator is ready.
//
// Another test run on the same machine may hold the port for a while: start
// waits for it (up to `waitMs`) rather than failing at once.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Server } from 'socket.io';
import { budget } from './support.mjs';

export const STANDIN_HOST = '127.0.0.1';
export const STANDIN_PORT = 3000;
export const STANDIN_URL = `http://${STANDIN_HOST}:${STANDIN_PORT}`;

const MAX_BODY = 64 * 1024 * 1024;
const cors = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Authorization',
};

function reply(res, status, body, type = 'application/json') {
  res.writeHead(status, { ...cors, 'Content-Type': type });
  res.end(type === 'application/json' ? JSON.stringify(body) : body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

export const RECORDING_RETENTION_MS = 30 * 24 * 3600 * 1000;

/** A short real WebM (VP8, 320x240, `seconds` long) made by ffmpeg; null
 *  when ffmpeg cannot make it (the file route then answers 503). */
function makeSampleWebm(seconds = 3) {
  const dir = mkdtempSync(join(tmpdir(), 'qzn-standin-'));
  const out = join(dir, 'sample.webm');
  try {
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=size=320x240:rate=15:duration=${seconds}`, '-c:v', 'libvpx', '-b:v', '300k', '-an', '-y', out], { stdio: 'pipe', timeout: 60000 });
    return readFileSync(out);
  } catch {
    return null;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Answers a file with the byte ranges a media element asks for. */
function serveBytes(req, res, bytes, type) {
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  const head = { ...cors, 'Content-Type': type, 'Accept-Ranges': 'bytes' };
  if (!range || (range[1] === '' && range[2] === '')) {
    res.writeHead(200, { ...head, 'Content-Length': bytes.length });
    res.end(req.method === 'HEAD' ? undefined : bytes);
    return;
  }
  let start = range[1] === '' ? bytes.length - Number(range[2]) : Number(range[1]);
  let end = range[1] === '' || range[2] === '' ? bytes.length - 1 : Number(range[2]);
  start = Math.max(0, start);
  end = Math.min(bytes.length - 1, end);
  if (start > end) {
    res.writeHead(416, { ...head, 'Content-Range': `bytes */${bytes.length}` });
    res.end();
    return;
  }
  res.writeHead(206, { ...head, 'Content-Length': end - start + 1, 'Content-Range': `bytes ${start}-${end}/${bytes.length}` });
  res.end(req.method === 'HEAD' ? undefined : bytes.subarray(start, end + 1));
}

async function readJson(req) {
  const body = await readBody(req);
  if (body.length === 0) return {};
  try {
    const v = JSON.parse(body.toString('utf8'));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

// Values a socket sends reach the database only as checked ids, whole
// numbers or quoted text.
const STREAM_ID = /^[A-Za-z0-9_-]{1,80}$/;
const sqlInt = (v) => (Number.isInteger(Number(v)) && Number(v) > 0 ? String(Number(v)) : null);
const sqlText = (v) => `'${String(v ?? '').slice(0, 255).replace(/\\/g, '\\\\').replace(/'/g, "''")}'`;

/** Starts the stand-in; answers its handle: the records above, `url`,
 *  `waitFor(predicate, ms)` on the received events, `liveList()`, `clear()`
 *  and `stop()`. */
export async function startStreamingStandin({ waitMs = 180000, sql = null } = {}) {
  const standin = {
    url: STANDIN_URL,
    received: [],
    uploads: [],
    streams: new Map(),
    /** Socket id to {username, userId}. */
    users: new Map(),
    /** Viewer socket id to the stream id it joined. */
    viewers: new Map(),
  };
  let uploadSeq = 0;
  const assets = new Map();
  standin.recordings = new Map();
  standin.recordingCalls = [];
  standin.sampleWebm = makeSampleWebm();
  let recordingSeq = 0;
  /** Keeps a recorded live for `userId`; answers it as the list gives it. */
  standin.seedRecording = ({ userId, title = 'Direct', game = null, durationMs = 3000, sizeBytes = null, visibility = 'private', expiresAtMs = null, description = null } = {}) => {
    if (userId === undefined || userId === null || String(userId) === '') throw new Error('a recording needs a user id');
    recordingSeq += 1;
    const rec = {
      id: `rec${recordingSeq}-${Date.now().toString(36)}`,
      title: String(title),
      game,
      size_bytes: sizeBytes ?? standin.sampleWebm?.length ?? 0,
      duration_ms: durationMs,
      visibility: visibility === 'public' ? 'public' : 'private',
      expires_at_ms: expiresAtMs ?? Date.now() + RECORDING_RETENTION_MS,
      description,
      created_at_ms: Date.now(),
    };
    standin.recordings.set(rec.id, { ...rec, userId: String(userId) });
    return rec;
  };
  const recordingOut = ({ userId: _owner, ...rec }) => rec;

  /** The recordings routes; answers false when the path is none of them. */
  async function recordingRoute(req, res, u) {
    const m = /^\/api\/recordings\/([^/]+)(\/renew|\/file)?$/.exec(u.pathname);
    const mine = u.pathname === '/api/recordings/mine';
    if (!mine && !m) return false;
    if (m && m[1] === 'upload') return false;
    const done = (status, out) => {
      reply(res, status, out);
      return true;
    };
    const body = req.method === 'PATCH' || req.method === 'POST' ? await readJson(req) : {};
    const userId = String((body?.userId ?? u.searchParams.get('userId')) ?? '');
    standin.recordingCalls.push({ method: req.method, path: u.pathname, userId, body, at: Date.now() });
    if (body === null) return done(400, { error: 'invalid JSON' });
    if (mine) {
      if (req.method !== 'GET') return done(405, { error: 'method not allowed' });
      if (!userId) return done(400, { error: 'userId required' });
      const list = [...standin.recordings.values()].filter((r) => r.userId === userId).sort((a, b) => b.created_at_ms - a.created_at_ms);
      return done(200, { recordings: list.map(recordingOut) });
    }
    const rec = standin.recordings.get(decodeURIComponent(m[1]));
    if (!rec) return done(404, { error: 'not found' });
    const owner = userId !== '' && rec.userId === userId;
    if (m[2] === '/file') {
      if (req.method !== 'GET' && req.method !== 'HEAD') return done(405, { error: 'method not allowed' });
      if (!owner && rec.visibility !== 'public') return done(403, { error: 'private recording' });
      if (!standin.sampleWebm) return done(503, { error: 'no sample video (ffmpeg failed)' });
      serveBytes(req, res, standin.sampleWebm, 'video/webm');
      return true;
    }
    if (!owner) return done(403, { error: 'not your recording' });
    if (m[2] === '/renew') {
      if (req.method !== 'POST') return done(405, { error: 'method not allowed' });
      rec.expires_at_ms = Date.now() + RECORDING_RETENTION_MS;
      return done(200, { ok: true, expires_at_ms: rec.expires_at_ms });
    }
    if (req.method === 'PATCH') {
      if (body.visibility !== 'public' && body.visibility !== 'private') return done(400, { error: 'visibility must be public or private' });
      rec.visibility = body.visibility;
      return done(200, { ok: true, recording: recordingOut(rec) });
    }
    if (req.method === 'DELETE') {
      standin.recordings.delete(rec.id);
      return done(200, { ok: true });
    }
    return done(405, { error: 'method not allowed' });
  }
  /** Failed database writes, for a suite to show. */
  standin.dbErrors = [];
  const write = (statement) => {
    if (!sql) return;
    try {
      sql(statement);
    } catch (e) {
      // The database's own error line only: the command line holds the password.
      standin.dbErrors.push(String(e?.stderr ?? '').trim().split('\n').pop() || 'database write failed');
    }
  };

  const liveList = () =>
    [...standin.streams.values()].map((s) => ({
      customStreamId: s.customStreamId,
      streamerName: s.streamerName,
      title: s.title,
      game: s.game,
      quality: s.quality,
      fps: s.fps,
      startTime: s.startTime,
      streamerUserId: s.streamerUserId,
      viewerCount: s.viewerCount,
      thumbnail: s.thumbnail,
    }));

  const http = createServer(async (req, res) => {
    const u = new URL(req.url, STANDIN_URL);
    if (u.pathname.startsWith('/socket.io')) return; // socket.io answers it
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    try {
      if (req.method === 'GET' && u.pathname === '/api/streams/live') return reply(res, 200, { streams: liveList() });
      // No creator takes payments here: the paid buttons stay hidden.
      if (req.method === 'GET' && u.pathname === '/stripe/connect/creator-ready') return reply(res, 200, { ready: false, userId: u.searchParams.get('userId') });
      if (req.method === 'POST' && (u.pathname === '/stripe/create-checkout-session' || u.pathname === '/stripe/create-channel-subscription-session')) return reply(res, 409, { error: 'creator not ready', ready: false });
      if (req.method === 'GET' && u.pathname.startsWith('/api/assets/')) {
        const a = assets.get(decodeURIComponent(u.pathname.slice('/api/assets/'.length)));
        if (!a) return reply(res, 404, { error: 'not found' });
        return reply(res, 200, a.body, a.contentType);
      }
      if (req.method === 'POST' && (u.pathname === '/api/assets/upload' || u.pathname === '/api/recordings/upload')) {
        const body = await readBody(req);
        const kind = u.pathname === '/api/assets/upload' ? 'asset' : 'recording';
        const query = Object.fromEntries(u.searchParams);
        const contentType = req.headers['content-type'] ?? '';
        standin.uploads.push({ kind, query, contentType, size: body.length, body, at: Date.now() });
        uploadSeq += 1;
        if (kind === 'asset') {
          const path = `${query.userId ?? 'anon'}/${uploadSeq}-${(query.slug ?? 'image').replace(/[^\w-]/g, '_')}`;
          assets.set(path, { body, contentType: contentType || 'application/octet-stream' });
          return reply(res, 200, { ok: true, path });
        }
        if (query.userId) {
          standin.seedRecording({ userId: query.userId, title: query.title || 'Direct', game: query.game || null, durationMs: Number(query.durationMs) || 0, sizeBytes: body.length, description: query.description || null });
        }
        return reply(res, 200, { ok: true, remotePath: `recordings/${query.userId ?? 'anon'}/${uploadSeq}.bin`, size: body.length });
      }
      if (await recordingRoute(req, res, u)) return;
      reply(res, 404, { error: 'not found' });
    } catch (e) {
      reply(res, 500, { error: String(e?.message ?? e) });
    }
  });

  const io = new Server(http, { cors: { origin: true, credentials: true }, maxHttpBufferSize: 8 * 1024 * 1024 });
  const room = (streamId) => `stream:${streamId}`;
  const viewerCount = (streamId) => io.sockets.adapter.rooms.get(room(streamId))?.size ?? 0;
  const streamOf = (socketId) => [...standin.streams.values()].find((s) => s.socketId === socketId);

  function endStream(s) {
    standin.streams.delete(s.customStreamId);
    if (STREAM_ID.test(s.customStreamId)) write(`UPDATE streams SET status = 'ended' WHERE stream_id = '${s.customStreamId}'`);
    io.to(room(s.customStreamId)).emit('stream-ended', { streamId: s.customStreamId });
    io.in(room(s.customStreamId)).socketsLeave(room(s.customStreamId));
  }

  /** The viewers of a stream as "viewers-list" gives them. */
  function viewersOf(id) {
    const s = standin.streams.get(id);
    return [...(io.sockets.adapter.rooms.get(room(id)) ?? [])].map((sid) => {
      const u = standin.users.get(sid) ?? {};
      const userId = u.userId ?? null;
      return { id: sid, username: u.username ?? '', avatar: null, usernameStyle: null, userId, role: s && userId !== null && String(userId) === String(s.streamerUserId) ? 'streamer' : 'viewer' };
    });
  }
  /** Sends an event to a stream's viewers and to its streamer. */
  function toStream(id, event, payload) {
    io.to(room(id)).emit(event, payload);
    const s = standin.streams.get(id);
    if (s && !io.sockets.adapter.rooms.get(room(id))?.has(s.socketId)) io.to(s.socketId).emit(event, payload);
  }
  const announceViewers = (id) => toStream(id, 'viewers-list', { streamId: id, viewers: viewersOf(id) });

  function leaveViewer(socket) {
    const streamId = standin.viewers.get(socket.id);
    if (!streamId) return;
    standin.viewers.delete(socket.id);
    socket.leave(room(streamId));
    const s = standin.streams.get(streamId);
    if (!s) return;
    s.viewerCount = viewerCount(streamId);
    io.to(s.socketId).emit('viewer-left', { viewerId: socket.id, viewerCount: s.viewerCount });
    io.to(room(streamId)).emit('viewer-count-updated', { viewerCount: s.viewerCount });
    announceViewers(streamId);
  }

  io.on('connection', (socket) => {
    standin.users.set(socket.id, { username: '', userId: null });
    socket.onAny((event, ...args) => {
      const payload = typeof args[args.length - 1] === 'function' ? args.slice(0, -1) : args;
      standin.received.push({ event, socketId: socket.id, payload: payload.length <= 1 ? payload[0] : payload, at: Date.now() });
    });
    const user = () => standin.users.get(socket.id) ?? { username: '', userId: null };

    socket.on('set-username', (name, ack) => {
      user().username = String(name ?? '');
      if (typeof ack === 'function') ack({ ok: true });
    });
    socket.on('set-userid', (id, ack) => {
      user().userId = id;
      if (typeof ack === 'function') ack({ ok: true });
    });

    socket.on('register-stream', (info = {}) => {
      const id = String(info.customStreamId ?? socket.id);
      const s = {
        customStreamId: id,
        streamerName: info.streamerName ?? user().username,
        title: info.title ?? '',
        game: info.game ?? '',
        quality: info.quality ?? '',
        fps: info.fps ?? 30,
        streamerUserId: info.streamerUserId ?? user().userId,
        startTime: new Date().toISOString(),
        viewerCount: 0,
        thumbnail: null,
        socketId: socket.id,
        info,
      };
      standin.streams.set(id, s);
      const streamer = sqlInt(s.streamerUserId);
      if (STREAM_ID.test(id) && streamer) {
        write(`INSERT INTO streams (stream_id, streamer_user_id, status, started_at) VALUES ('${id}', ${streamer}, 'live', NOW()) ON DUPLICATE KEY UPDATE status = 'live', started_at = NOW()`);
      }
      socket.emit('stream-registered', { streamId: id });
    });
    socket.on('stop-stream', () => {
      for (const s of [...standin.streams.values()]) if (s.socketId === socket.id) endStream(s);
    });
    socket.on('stream-thumbnail', ({ streamId, thumbnail } = {}) => {
      const s = standin.streams.get(String(streamId));
      if (s && s.socketId === socket.id) s.thumbnail = thumbnail ?? null;
    });

    socket.on('join-stream', (streamId) => {
      const id = String(streamId ?? '');
      const s = standin.streams.get(id);
      if (!s) {
        socket.emit('stream-not-found', { streamId: id });
        return;
      }
      leaveViewer(socket);
      socket.join(room(id));
      standin.viewers.set(socket.id, id);
      s.viewerCount = viewerCount(id);
      socket.emit('stream-joined', {
        streamId: id,
        streamData: { streamerName: s.streamerName, title: s.title, game: s.game, fps: s.fps, quality: s.quality, startTime: s.startTime, viewerCount: s.viewerCount },
      });
      io.to(s.socketId).emit('viewer-wants-to-join', { viewerId: socket.id, viewerCount: s.viewerCount, username: user().username });
      io.to(room(id)).emit('viewer-count-updated', { viewerCount: s.viewerCount });
      announceViewers(id);
    });
    socket.on('leave-stream', () => leaveViewer(socket));

    // Peer set-up messages go to the named socket, tagged with the sender.
    for (const [event, field] of [['webrtc-offer', 'offer'], ['webrtc-answer', 'answer'], ['ice-candidate', 'candidate']]) {
      socket.on(event, (msg = {}) => {
        if (!msg.targetId) return;
        io.to(String(msg.targetId)).emit(event, { senderId: socket.id, [field]: msg[field] });
      });
    }

    socket.on('request-viewers-list', (streamId) => {
      const id = String(streamId ?? '');
      socket.emit('viewers-list', { streamId: id, viewers: viewersOf(id) });
    });

    socket.on('follow-streamer', ({ customStreamId, viewerName } = {}) => {
      const s = standin.streams.get(String(customStreamId));
      if (s) io.to(s.socketId).emit('new-follow', { viewerId: socket.id, viewerName: viewerName ?? user().username, timestamp: new Date().toISOString() });
    });
    socket.on('unfollow-streamer', () => undefined);

    // A line stored by the client comes with its stored id and keeps it.
    socket.on('chat-message', (msg = {}) => {
      const streamId = String(msg.streamId ?? '');
      const line = {
        id: msg.id !== undefined && msg.id !== null && msg.id !== '' ? String(msg.id) : `msg-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 6)}`,
        streamId,
        message: String(msg.message ?? ''),
        username: msg.username ?? user().username,
        avatarUrl: msg.avatarUrl ?? null,
        usernameStyle: msg.usernameStyle ?? null,
        userId: user().userId,
        timestamp: new Date().toISOString(),
      };
      toStream(streamId, 'chat-message', line);
    });
    socket.on('delete-message', ({ streamId, messageId } = {}) => toStream(String(streamId), 'message-deleted', { streamId, messageId }));
    // The streamer's own stream, or the one a moderator names.
    socket.on('chat-mode', (mode = {}) => {
      const id = streamOf(socket.id)?.customStreamId ?? String(mode.streamId ?? '');
      if (standin.streams.has(id)) toStream(id, 'chat-mode-updated', { ...mode, streamId: id });
    });
    /** The sockets of a user (by user id, or the socket id itself) watching a stream. */
    const targets = (streamId, target) =>
      [...(io.sockets.adapter.rooms.get(room(streamId)) ?? [])].filter((sid) => sid === String(target) || String(standin.users.get(sid)?.userId ?? '') === String(target));
    const removeFrom = (streamId, target, event, extra) => {
      for (const sid of targets(streamId, target)) {
        io.to(sid).emit(event, { streamId, ...extra });
        const other = io.sockets.sockets.get(sid);
        if (other) leaveViewer(other);
      }
    };
    socket.on('mod-kick', ({ streamId, targetUserId } = {}) => removeFrom(String(streamId), targetUserId, 'kicked', {}));
    socket.on('mod-ban', ({ streamId, targetUserId, reason = '' } = {}) => {
      const id = String(streamId ?? '');
      const s = standin.streams.get(id);
      const streamer = sqlInt(s?.streamerUserId);
      const banned = sqlInt(targetUserId) ?? sqlInt(standin.users.get(String(targetUserId))?.userId);
      const by = sqlInt(user().userId) ?? streamer;
      if (streamer && banned && by) {
        write(`INSERT INTO stream_bans (streamer_id, banned_user_id, reason, created_by) VALUES (${streamer}, ${banned}, ${sqlText(reason)}, ${by}) ON DUPLICATE KEY UPDATE reason = VALUES(reason), created_by = VALUES(created_by)`);
      }
      removeFrom(id, targetUserId, 'banned', { reason });
    });
    socket.on('mod-unban', () => undefined);

    // Co-stream invitations go to the socket of the invited stream.
    for (const event of ['costream-invite', 'costream-response']) {
      socket.on(event, (msg = {}) => {
        const target = standin.streams.get(String(msg.targetStreamId ?? msg.fromStreamId ?? ''));
        if (target) io.to(target.socketId).emit(event, { ...msg, senderId: socket.id });
      });
    }

    socket.on('disconnect', () => {
      leaveViewer(socket);
      for (const s of [...standin.streams.values()]) if (s.socketId === socket.id) endStream(s);
      standin.users.delete(socket.id);
    });
  });

  const until = Date.now() + waitMs;
  for (;;) {
    try {
      await new Promise((resolve, reject) => {
        const onError = (e) => {
          http.off('listening', onListening);
          reject(e);
        };
        const onListening = () => {
          http.off('error', onError);
          resolve();
        };
        http.once('error', onError);
        http.once('listening', onListening);
        http.listen(STANDIN_PORT, STANDIN_HOST);
      });
      break;
    } catch (e) {
      if (e?.code !== 'EADDRINUSE' || Date.now() > until) throw e;
      await wait(1000);
    }
  }

  standin.liveList = liveList;
  standin.waitFor = async (predicate, ms = budget(15000)) => {
    const end = Date.now() + ms;
    for (;;) {
      const hit = standin.received.find(predicate);
      if (hit) return hit;
      if (Date.now() > end) throw new Error('the stand-in did not receive the awaited event');
      await wait(100);
    }
  };
  standin.clear = () => {
    standin.received.length = 0;
    standin.uploads.length = 0;
    standin.recordingCalls.length = 0;
  };
  standin.stop = async () => {
    io.disconnectSockets(true);
    await new Promise((r) => io.close(() => r()));
    http.closeAllConnections?.();
  };
  return standin;
}

/** A node socket.io client of the stand-in (another user's client in a
 *  suite): connects, sets its user name (and id), answers the socket. */
export async function connectStandinClient(username, userId = null) {
  const { io } = await import('socket.io-client');
  const socket = io(STANDIN_URL, { transports: ['websocket'], reconnection: false, timeout: 10000 });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  await socket.timeout(5000).emitWithAck('set-username', username);
  if (userId) socket.emit('set-userid', userId);
  return socket;
}
