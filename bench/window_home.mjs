// Drives the client's real Qt window through its DevTools endpoint, for
// bench/window_idle.sh:
//
//   node bench/window_home.mjs sign-in PORT DIR
//     registers a fresh account by command (through the window's own back
//     end), signs the window in through its form, waits for the home screen,
//     takes DIR/window-home-signed-in.png and lets go of the page (nothing
//     stays attached while the bench measures).
//   node bench/window_home.mjs look PORT DIR SECONDS
//     what the idle home screen shows and what wakes it: whether WebGL runs
//     in the window and what the globe's place holds, the page's running CSS
//     animations, then a trace of SECONDS (toplevel tasks of every process of
//     the web engine, and the page's timers, animation frames, script calls,
//     events, requests and paints, counted; the commands the page sends its
//     back end on its socket, by name), and DIR/window-home-idle.png.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { challengeFields, devtoolsPage, signInWindow } from '../ui/e2e/support.mjs';

const [mode, port, dir, secondsArg] = process.argv.slice(2);
const T = 30000;
if (!['sign-in', 'look'].includes(mode) || !Number(port) || !dir) {
  console.error('usage: window_home.mjs sign-in PORT DIR | look PORT DIR SECONDS');
  process.exit(2);
}
mkdirSync(dir, { recursive: true });
const win = await devtoolsPage(Number(port), 60000);
const shot = (name) => win.screenshot(join(dir, name));

async function signIn() {
  // The page keeps its launch key for the tab once it took it out of the address.
  const launch = JSON.parse(await win.until('(() => { const key = new URLSearchParams(location.hash.slice(1)).get("key") || sessionStorage.getItem("qu3nzo:launchKey"); return key ? JSON.stringify({ origin: location.origin, key }) : ""; })()', 'no launch key', T));
  const backend = async (cmd, args = {}) => {
    const res = await fetch(`${launch.origin}/invoke/${cmd}`, { method: 'POST', headers: { 'X-Qzn-Key': launch.key, 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
    return res.json();
  };
  await win.until('!!document.querySelector(\'[data-testid="onboarding"], [data-testid="main-layout"], [data-testid="login-form"]\')', 'no first screen', T);
  const stamp = Date.now().toString(36);
  const who = { email: `window-${stamp}@qu3nzo.test`, pseudo: `win_${stamp}`.slice(0, 20), password: `Motdepasse${stamp.slice(-3)}9A` };
  const reg = await backend('auth_register', { ...who, ...(await challengeFields(backend)) });
  if (!reg.ok) throw new Error(`registration refused: ${reg.error}`);
  await signInWindow(win, who, T);
  await win.exists('[data-testid="globe-nebula"]', T, 'the home screen\'s globe');
  await shot('window-home-signed-in.png');
  console.log(`[window] signed in as ${who.email}; the home screen shows`);
}

/** What the page draws: WebGL, the globe's place, running CSS animations. */
const FACTS = `(() => {
  const probe = (kind) => {
    try {
      const gl = document.createElement('canvas').getContext(kind);
      if (!gl) return null;
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      gl.getExtension('WEBGL_lose_context')?.loseContext();
      return name;
    } catch (e) { return 'error: ' + e.message; }
  };
  const named = (el) => !el ? '?' : el.tagName.toLowerCase() + (el.dataset?.testid ? '[' + el.dataset.testid + ']' : '') + (typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\\s+/).join('.') : '');
  const globe = document.querySelector('[data-testid="globe-nebula"]');
  return {
    webgl: probe('webgl'), webgl2: probe('webgl2'),
    visibility: document.visibilityState, focused: document.hasFocus(), window: [innerWidth, innerHeight, devicePixelRatio],
    reducedMotion: matchMedia('(prefers-reduced-motion: reduce)').matches,
    globeCanvases: globe ? [...globe.querySelectorAll('canvas')].map((c) => c.width + 'x' + c.height) : null,
    globeSays: globe?.querySelector('.qzn-globe-nowebgl')?.textContent ?? null,
    globeChildren: globe ? [...globe.children].map(named) : null,
    animations: document.getAnimations().filter((a) => a.playState === 'running').map((a) => ({
      name: a.animationName ?? a.transitionProperty ?? a.constructor.name, on: named(a.effect?.target),
      iterations: a.effect?.getTiming?.().iterations, duration: a.effect?.getTiming?.().duration,
    })),
  };
})()`;

async function look(seconds) {
  const facts = await win.evaluate(FACTS);
  console.log('[window] the page:');
  for (const [k, v] of Object.entries(facts)) if (k !== 'animations') console.log(`  ${k}: ${JSON.stringify(v)}`);
  console.log(`  running CSS animations: ${facts.animations.length}`);
  for (const a of facts.animations) console.log(`    ${a.name} on ${a.on} (${a.duration} ms, ${a.iterations} times)`);

  // What the page asks of its back end meanwhile: the commands it sends on
  // its socket to the client, by name.
  const sent = new Map();
  win.on('Network.webSocketFrameSent', (p) => {
    let cmd = '(not a command)';
    try {
      cmd = JSON.parse(p.response.payloadData).cmd ?? cmd;
    } catch {
      // Not JSON.
    }
    add(sent, cmd);
  });
  // And what the back end pushes unasked (replies carry an id, events a name).
  win.on('Network.webSocketFrameReceived', (p) => {
    try {
      const msg = JSON.parse(p.response.payloadData);
      if (msg.event) add(sent, `(event from the back end) ${msg.event}`);
    } catch {
      // Not JSON.
    }
  });
  await win.send('Network.enable');
  const events = [];
  win.on('Tracing.dataCollected', (p) => events.push(...p.value));
  const complete = new Promise((ok) => win.on('Tracing.tracingComplete', ok));
  await win.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: {
      recordMode: 'recordContinuously',
      includedCategories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'disabled-by-default-devtools.timeline.stack', 'v8.execute', '__metadata'],
    },
  });
  await new Promise((r) => setTimeout(r, seconds * 1000));
  await win.send('Tracing.end');
  await Promise.race([complete, new Promise((r) => setTimeout(r, 30000))]);
  await win.send('Network.disable');
  await report(events, seconds);
  console.log(`[window] commands the page sent on its socket, and events it got, in ${seconds} s:`);
  top(sent, 30).forEach((x) => console.log(line(x).replace(/\s+0\.0 ms/, '')));
  await shot('window-home-idle.png');
}

const top = (map, n = 12) => [...map.entries()].sort((a, b) => b[1].n - a[1].n).slice(0, n);
const add = (map, key, dur = 0) => {
  const v = map.get(key) ?? { n: 0, ms: 0 };
  v.n += 1;
  v.ms += dur / 1000;
  map.set(key, v);
};
const line = ([k, v]) => `    ${String(v.n).padStart(5)} ×  ${v.ms.toFixed(1).padStart(7)} ms  ${k}`;

async function report(events, seconds) {
  const processes = new Map();
  const threads = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'process_name') processes.set(e.pid, e.args.name);
    if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}/${e.tid}`, e.args.name);
  }
  const where = (e) => `${processes.get(e.pid) ?? `pid ${e.pid}`} / ${threads.get(`${e.pid}/${e.tid}`) ?? `tid ${e.tid}`}`;
  // Toplevel tasks: every wake of every thread, by thread and by where it was posted.
  const byThread = new Map();
  const byPost = new Map();
  for (const e of events) {
    if (e.cat !== 'toplevel' || e.ph !== 'X') continue;
    add(byThread, where(e), e.dur);
    const from = e.args?.src_func ? `${e.args.src_file?.split('/').slice(-2).join('/')}:${e.args.src_func}` : e.name;
    add(byPost, `${where(e)}  ${from}`, e.dur);
  }
  console.log(`[window] ${seconds} s traced, ${events.length} events; toplevel tasks by thread:`);
  top(byThread, 20).forEach((x) => console.log(line(x)));
  console.log('[window] toplevel tasks by where they were posted:');
  top(byPost, 20).forEach((x) => console.log(line(x)));

  // The page's own work (the timeline events of its main thread).
  const installs = new Map();
  const frames = new Map();
  for (const e of events) {
    const d = e.args?.data;
    const at = d?.stackTrace?.[0] ? `${d.stackTrace[0].functionName || '(anonymous)'} ${d.stackTrace[0].url.split('/').pop()}:${d.stackTrace[0].lineNumber}:${d.stackTrace[0].columnNumber}` : '?';
    if (e.name === 'TimerInstall') installs.set(d.timerId, `${d.singleShot ? 'timeout' : 'interval'} ${d.timeout} ms from ${at}`);
    if (e.name === 'RequestAnimationFrame') frames.set(d.id, `frame asked from ${at}`);
  }
  const kinds = new Map();
  const timers = new Map();
  const calls = new Map();
  const dispatched = new Map();
  const requests = new Map();
  const callSites = new Map();
  for (const e of events) {
    if (!String(e.cat).includes('devtools.timeline') || (e.ph !== 'X' && e.ph !== 'I' && e.ph !== 'B')) continue;
    const d = e.args?.data ?? {};
    add(kinds, e.name, e.dur ?? 0);
    if (e.name === 'TimerFire') add(timers, `timer ${d.timerId}: ${installs.get(d.timerId) ?? 'installed before the trace'}`, e.dur ?? 0);
    if (e.name === 'FireAnimationFrame') add(timers, `animation frame: ${frames.get(d.id) ?? 'asked before the trace'}`, e.dur ?? 0);
    if (e.name === 'FunctionCall') {
      const key = `${d.functionName || '(anonymous)'} ${String(d.url).split('/').pop()}:${d.lineNumber}:${d.columnNumber}`;
      add(calls, key, e.dur ?? 0);
      callSites.set(key, d);
    }
    if (e.name === 'EventDispatch') add(dispatched, d.type, e.dur ?? 0);
    if (e.name === 'ResourceSendRequest') add(requests, `${d.requestMethod ?? ''} ${String(d.url).replace(/^https?:\/\/[^/]+/, '')}`);
  }
  console.log('[window] the page\'s timeline events:');
  top(kinds, 25).forEach((x) => console.log(line(x)));
  console.log('[window] timers and animation frames that fired:');
  top(timers, 20).forEach((x) => console.log(line(x)));
  console.log('[window] events dispatched:');
  top(dispatched).forEach((x) => console.log(line(x)));
  console.log('[window] requests sent:');
  top(requests, 20).forEach((x) => console.log(line(x)));
  console.log('[window] script calls (the bundle\'s text at each place):');
  for (const [key, v] of top(calls, 15)) {
    const d = callSites.get(key);
    // Trace places are 1-based.
    const text = await win.evaluate(`fetch(${JSON.stringify(d.url)}).then((r) => r.text()).then((t) => { const l = t.split('\\n')[${Number(d.lineNumber) - 1}] ?? ''; const c = ${Number(d.columnNumber) - 1}; return l.slice(Math.max(0, c - 30), c + 90); }).catch(() => '')`).catch(() => '');
    console.log(line([key, v]));
    if (text) console.log(`             ${JSON.stringify(text)}`);
  }
}

try {
  if (mode === 'sign-in') await signIn();
  else await look(Number(secondsArg) || 30);
} finally {
  win.close();
}
