import { describe, expect, it } from 'vitest';
import {
  amplitudeOf,
  autoLabel,
  captureStartOf,
  captureSummary,
  classifyTrigger,
  clipFileLabel,
  clipWindow,
  DEFAULT_RULES,
  diagramBox,
  elapsedOf,
  eyeWander,
  faceLayout,
  firingsOf,
  formatDuration,
  formatElapsed,
  formatSize,
  nextBlinkDelay,
  nextMouth,
  NOTHING_SEEN,
  relativeTime,
  teethOf,
  type GameReadings,
  type TriggerRule,
} from './logic';

describe('capture clock', () => {
  it.each([
    ['/tmp/qu3nzo/quenzo_stream_1766140000.mp4', 1766140000],
    ['/tmp/qu3nzo/QUENZO_STREAM_1766140000.MP4', 1766140000],
    ['C:\\Temp\\quenzo_stream_42.mp4', 42],
    // A second recording in the same second gets a counter after the time.
    ['/tmp/qu3nzo/quenzo_stream_1766140000-2.mp4', 1766140000],
    ['/tmp/qu3nzo/quenzo_stream_.mp4', null],
    ['/tmp/qu3nzo/quenzo_stream_abc.mp4', null],
    ['/tmp/qu3nzo/myquenzo_stream_12.mp4', null],
    ['/tmp/qu3nzo/quenzo_stream_12.mkv', null],
    ['/tmp/quenzo_stream_12/recording.mp4', null],
    ['', null],
    [null, null],
  ])('%s starts at %s', (path, start) => {
    expect(captureStartOf(path)).toBe(start);
  });

  it('counts whole seconds since the start, unknown without one', () => {
    expect(elapsedOf(1000, 1_017_999)).toBe(17);
    expect(elapsedOf(1000, 1_018_000)).toBe(18);
    expect(elapsedOf(null, 1_018_000)).toBeNull();
  });

  it.each([
    // elapsed, window, answer
    [null, 15, { ok: false, reason: 'unknown' }],
    [10, 15, { ok: false, reason: 'short', waitSec: 5 }],
    [14, 15, { ok: false, reason: 'short', waitSec: 1 }],
    [15, 15, { ok: true, startMs: 0, endMs: 15000 }],
    [17, 15, { ok: true, startMs: 2000, endMs: 17000 }],
    [125, 60, { ok: true, startMs: 65000, endMs: 125000 }],
  ])('a recording of %ss cut to its last %ss: %o', (elapsed, windowSec, answer) => {
    expect(clipWindow(elapsed, windowSec)).toEqual(answer);
  });

  it('names a clip file after the typed label, else the window', () => {
    expect(clipFileLabel('ace_cs2', 30)).toBe('ace_cs2');
    expect(clipFileLabel('   ', 30)).toBe('30s');
    expect(clipFileLabel('x'.repeat(50), 15)).toBe('x'.repeat(40));
  });
});

describe('display formats', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024, '10 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [250 * 1024 * 1024, '250 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
    [4096 * 1024 ** 3, '4096 GB'],
    [-5, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [0, '0s'],
    [59, '59s'],
    [60, '1 min 0s'],
    [125, '2 min 5s'],
  ])('%ds lasts %s', (sec, text) => {
    expect(formatDuration(sec)).toBe(text);
  });

  it.each([
    [0, '00:00'],
    [65, '01:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
  ])('the recording clock at %ds shows %s', (sec, text) => {
    expect(formatElapsed(sec)).toBe(text);
  });

  it('says how long ago, then the day', () => {
    const now = Date.UTC(2026, 11, 19, 12, 0, 0);
    expect(relativeTime(now - 59_000, now)).toBe('à l’instant');
    expect(relativeTime(now - 60_000, now)).toBe('il y a 1 min');
    expect(relativeTime(now - 59 * 60_000, now)).toBe('il y a 59 min');
    expect(relativeTime(now - 3 * 3600_000, now)).toBe('il y a 3 h');
    expect(relativeTime(Date.UTC(2026, 11, 10, 12), now)).toMatch(/^10 déc/);
  });

  it('sums the capture up and places the webcam in the diagram', () => {
    expect(captureSummary(30, null, null)).toBe('30 fps');
    expect(captureSummary(60, 'Micro USB', { name: '/dev/video0', position: 'tl' })).toBe('60 fps · audio (Micro USB) · webcam (/dev/video0, tl)');
    expect([diagramBox('tl'), diagramBox('tr'), diagramBox('bl'), diagramBox('br')]).toEqual([{ x: 4, y: 4 }, { x: 68, y: 4 }, { x: 4, y: 50 }, { x: 68, y: 50 }]);
  });
});

describe('auto-trigger', () => {
  const base = { capturing: true, elapsed: 120, windowSec: 30, lastTriggerAt: null, cooldownSec: 20, nowMs: 1_000_000 };
  it.each([
    [{}, 'clip'],
    [{ capturing: false }, 'skipped-no-capture'],
    [{ capturing: false, elapsed: null }, 'skipped-no-capture'],
    // A file named without its start time gives no elapsed time.
    [{ elapsed: null }, 'skipped-too-early'],
    [{ elapsed: 29 }, 'skipped-too-early'],
    [{ elapsed: 30 }, 'clip'],
    // Two triggers 10 s apart: within a 20 s cooldown, outside a 5 s one.
    [{ lastTriggerAt: 990_000 }, 'skipped-cooldown'],
    [{ lastTriggerAt: 990_000, cooldownSec: 5 }, 'clip'],
    [{ lastTriggerAt: 980_000 }, 'clip'],
    [{ elapsed: 10, lastTriggerAt: 990_000 }, 'skipped-too-early'],
  ])('%o → %s', (over, verdict) => {
    expect(classifyTrigger({ ...base, ...over })).toBe(verdict);
  });

  const rules = (over: Partial<Record<string, Partial<TriggerRule>>> = {}) => DEFAULT_RULES.map((r) => ({ ...r, ...over[r.id] }));
  const cs2 = (capturedAt: number, kills: number[]) => ({ capturedAt, rows: kills.map((k) => ({ kills: k })) });
  const rl = (capturedAt: number, scores: number[]) => ({ capturedAt, rows: scores.map((s) => ({ score: s })) });
  const none: GameReadings = { lastScoreboard: null, rlLastScoreboard: null, mcAdvancements: null };
  const fired = (readings: Partial<GameReadings>, r = rules(), seen = NOTHING_SEEN) => firingsOf(seen, { ...none, ...readings }, r).fired.map((x) => x.id);

  it.each([
    ['nothing read', {}, rules(), []],
    ['a CS2 scoreboard below the killstreak', { lastScoreboard: cs2(1, [3, 1]) }, rules(), []],
    ['a CS2 scoreboard at the killstreak', { lastScoreboard: cs2(1, [2, 4]) }, rules(), ['r-cs2-ks']],
    ['the scoreboard-pic rule switched on', { lastScoreboard: cs2(1, [4]) }, rules({ 'r-any-sb': { enabled: true } }), ['r-any-sb', 'r-cs2-ks']],
    ['the killstreak rule switched off', { lastScoreboard: cs2(1, [9]) }, rules({ 'r-cs2-ks': { enabled: false } }), []],
    ['a football score of 199 with threshold 1', { rlLastScoreboard: rl(1, [199, 12]) }, rules({ 'r-rl-win': { enabled: true } }), []],
    ['a football score of 200 with threshold 1', { rlLastScoreboard: rl(1, [120, 200]) }, rules({ 'r-rl-win': { enabled: true } }), ['r-rl-win']],
    ['a football score of 399 with threshold 2', { rlLastScoreboard: rl(1, [399]) }, rules({ 'r-rl-win': { enabled: true, threshold: 2 } }), []],
    ['a football win with its rule off', { rlLastScoreboard: rl(1, [900]) }, rules(), []],
    ['the first block-game reading', { mcAdvancements: 7 }, rules({ 'r-mc-ach': { enabled: true } }), []],
  ])('%s', (_name, readings, r, ids) => {
    expect(fired(readings, r)).toEqual(ids);
  });

  it('looks at each reading once, and fires the block game only when its counter grows', () => {
    const r = rules({ 'r-mc-ach': { enabled: true } });
    let seen = NOTHING_SEEN;
    const step = (readings: Partial<GameReadings>) => {
      const out = firingsOf(seen, { ...none, ...readings }, r);
      seen = out.seen;
      return out.fired.map((x) => x.id);
    };
    expect(step({ mcAdvancements: 3, lastScoreboard: cs2(10, [5]) })).toEqual(['r-cs2-ks']);
    // Same capture time, same counter: nothing new.
    expect(step({ mcAdvancements: 3, lastScoreboard: cs2(10, [5]) })).toEqual([]);
    expect(step({ mcAdvancements: 4, lastScoreboard: cs2(10, [5]) })).toEqual(['r-mc-ach']);
    // A counter that goes down (a new log) fires nothing but is the new base.
    expect(step({ mcAdvancements: 1 })).toEqual([]);
    expect(step({ mcAdvancements: 2, lastScoreboard: cs2(11, [4]) })).toEqual(['r-cs2-ks', 'r-mc-ach']);
  });

  it('labels an automatic clip with the rule', () => {
    expect(autoLabel({ game: 'cs2', kind: 'killstreak', threshold: 4 })).toBe('🤖 Killstreak 4 · CS2');
    expect(autoLabel({ game: 'rocketleague', kind: 'win-round', threshold: 1 })).toBe('🤖 Round/but gagné 1 · Rocket League');
  });
});

describe('voice-driven avatar', () => {
  it.each([
    ['silence', new Uint8Array(128), 1, 0],
    ['bin 0 is left out', Uint8Array.from({ length: 128 }, (_, i) => (i === 0 ? 255 : 0)), 1, 0],
    // Bins 1..39 at 51: 51 / 255 × 2.2 = 0.44.
    ['a steady level', new Uint8Array(128).fill(51), 1, 0.44],
    ['the gain scales it', new Uint8Array(128).fill(51), 2, 0.88],
    ['capped at 1', new Uint8Array(128).fill(200), 3, 1],
    // Bins past 40 never count.
    ['high bins only', Uint8Array.from({ length: 128 }, (_, i) => (i >= 40 ? 255 : 0)), 1, 0],
    ['fewer than 40 bins: 1..n−1', Uint8Array.from([0, 255, 0]), 1, 1],
    ['one bin', Uint8Array.from([255]), 1, 0],
  ])('%s', (_name, bins, gain, amplitude) => {
    expect(amplitudeOf(bins, gain)).toBeCloseTo(amplitude, 6);
  });

  it('opens the mouth with lag, blinks on schedule and lets the eyes wander', () => {
    expect(nextMouth(0, 1)).toBeCloseTo(0.45);
    expect(nextMouth(0.45, 1)).toBeCloseTo(0.6975);
    expect(nextMouth(1, 0)).toBeCloseTo(0.55);
    expect([nextBlinkDelay(true, 0), nextBlinkDelay(true, 1), nextBlinkDelay(false, 0), nextBlinkDelay(false, 1)]).toEqual([2000, 5000, 3000, 6500]);
    expect(eyeWander(0)).toEqual({ dx: 0, dy: 1.2 });
    const f = faceLayout(192, 108, 0.5);
    expect(f.head).toEqual({ cx: 96, cy: 58, w: 0.72 * 108, h: 0.82 * 108 });
    expect(f.eyes.dx).toBeCloseTo(0.22 * 0.72 * 108);
    expect(f.eyes.y).toBeCloseTo(58 - 0.18 * 0.82 * 108);
    expect(f.mouthHalfHeight).toBe(13);
    expect([teethOf(0), teethOf(0.5), teethOf(1)]).toEqual([4, 6, 7]);
  });
});
