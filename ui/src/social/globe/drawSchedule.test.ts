import { afterEach, describe, expect, it, vi } from 'vitest';
import { AMBIENT_IDLE_MS, ambientIdleMs, createDrawSchedule, isSoftwareRenderer, SOFTWARE_AMBIENT_IDLE_MS, watchPresence, watchShown, type DrawClock } from './drawSchedule';

/** A clock whose display frames come every 16 ms and whose timers fire on the millisecond. */
function fakeClock() {
  let now = 0;
  let nextId = 1;
  const frames = new Map<number, (t: number) => void>();
  const timers = new Map<number, { at: number; cb: () => void }>();
  const clock: DrawClock = {
    now: () => now,
    frame: (cb) => {
      const id = nextId++;
      frames.set(id, cb);
      return id;
    },
    cancelFrame: (id) => void frames.delete(id),
    after: (ms, cb) => {
      const id = nextId++;
      timers.set(id, { at: now + ms, cb });
      return id as unknown as ReturnType<typeof setTimeout>;
    },
    cancelAfter: (id) => void timers.delete(id as unknown as number),
  };
  /** Runs the display for `ms`; answers how many display frames were asked for. */
  const run = (ms: number) => {
    let asked = 0;
    const end = now + ms;
    while (now < end) {
      now += 1;
      for (const [id, t] of [...timers]) {
        if (t.at <= now) {
          timers.delete(id);
          t.cb();
        }
      }
      if (now % 16 !== 0) continue;
      const due = [...frames];
      frames.clear();
      asked += due.length;
      for (const [, cb] of due) cb(now);
    }
    return asked;
  };
  return { clock, run, pending: () => frames.size + timers.size };
}

describe('createDrawSchedule', () => {
  it('draws once, then nothing while nothing changes', () => {
    const c = fakeClock();
    const draw = vi.fn(() => false);
    const s = createDrawSchedule(draw, { clock: c.clock });
    c.run(2000);
    expect(draw).toHaveBeenCalledTimes(1);
    expect(c.pending()).toBe(0);
    expect(s.active).toBe(false);
    s.invalidate();
    c.run(1000);
    expect(draw).toHaveBeenCalledTimes(2);
  });

  it('keeps the full rate while held or while the drawing asks for more', () => {
    const c = fakeClock();
    const draw = vi.fn(() => false);
    const s = createDrawSchedule(draw, { clock: c.clock });
    c.run(16);
    s.invalidate(500);
    c.run(1000);
    // About 500 / 16 frames, then it stops.
    expect(draw.mock.calls.length).toBeGreaterThan(28);
    expect(draw.mock.calls.length).toBeLessThan(36);
    let left = 10;
    const moving = vi.fn(() => --left > 0);
    createDrawSchedule(moving, { clock: c.clock });
    c.run(1000);
    expect(moving).toHaveBeenCalledTimes(10);
  });

  it('draws an ambient animation at the lower rate, with the time gone, on timers', () => {
    const c = fakeClock();
    const steps: number[] = [];
    const s = createDrawSchedule((_t, dt) => (steps.push(dt), false), { clock: c.clock, ambientFps: 20 });
    s.setAmbient(true);
    c.run(16);
    const asked = c.run(2000);
    // 20 frames a second, not 60: and the page is not woken in between.
    expect(steps.length).toBeGreaterThanOrEqual(38);
    expect(steps.length).toBeLessThanOrEqual(42);
    expect(asked).toBeLessThanOrEqual(42);
    const total = steps.reduce((a, b) => a + b, 0);
    expect(total).toBeGreaterThan(1.9);
    expect(total).toBeLessThan(2.1);
    s.setAmbient(false);
    const before = steps.length;
    c.run(1000);
    expect(steps.length).toBe(before);
    expect(c.pending()).toBe(0);
  });

  it('never draws while hidden, and draws at once on return without a jump', () => {
    const c = fakeClock();
    const steps: number[] = [];
    const onActive = vi.fn();
    const s = createDrawSchedule((_t, dt) => (steps.push(dt), false), { clock: c.clock, onActive });
    s.setAmbient(true);
    c.run(500);
    expect(onActive).toHaveBeenLastCalledWith(true);
    s.setShown(false);
    expect(onActive).toHaveBeenLastCalledWith(false);
    const before = steps.length;
    s.invalidate(1000);
    c.run(3000);
    expect(steps.length).toBe(before);
    expect(c.pending()).toBe(0);
    s.setShown(true);
    c.run(16);
    expect(steps.length).toBe(before + 1);
    expect(steps[steps.length - 1]).toBe(0);
    expect(onActive).toHaveBeenLastCalledWith(true);
  });

  it('stops for good once disposed', () => {
    const c = fakeClock();
    const draw = vi.fn(() => true);
    const s = createDrawSchedule(draw, { clock: c.clock });
    c.run(100);
    s.dispose();
    const n = draw.mock.calls.length;
    s.invalidate();
    s.setAmbient(true);
    c.run(1000);
    expect(draw).toHaveBeenCalledTimes(n);
    expect(c.pending()).toBe(0);
  });
});

describe('watchShown', () => {
  const observers: { cb: IntersectionObserverCallback }[] = [];
  afterEach(() => {
    vi.unstubAllGlobals();
    observers.length = 0;
  });

  it('reports hidden for a host off screen or under a hidden pane, for a hidden window, and for no size', () => {
    vi.stubGlobal('IntersectionObserver', class {
      constructor(cb: IntersectionObserverCallback) {
        observers.push({ cb });
      }
      observe() {}
      disconnect() {}
    });
    const host = document.createElement('div');
    let width = 300;
    Object.defineProperty(host, 'clientWidth', { get: () => width });
    Object.defineProperty(host, 'clientHeight', { get: () => 200 });
    const seen: boolean[] = [];
    const stop = watchShown(host, (shown) => seen.push(shown));
    expect(seen).toEqual([true]);
    const intersect = (isIntersecting: boolean) => observers[0]!.cb([{ isIntersecting } as IntersectionObserverEntry], {} as IntersectionObserver);
    intersect(false);
    intersect(true);
    let hidden = true;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    document.dispatchEvent(new Event('visibilitychange'));
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    expect(seen).toEqual([true, false, true, false, true]);
    stop();
    width = 0;
    const unsized = watchShown(host, (shown) => seen.push(shown));
    expect(seen[seen.length - 1]).toBe(false);
    unsized();
    delete (document as { hidden?: boolean }).hidden;
  });
});

describe('watchPresence', () => {
  it('goes quiet after the idle time without input and comes back on the next input', () => {
    vi.useFakeTimers();
    try {
      const seen: boolean[] = [];
      const stop = watchPresence((present) => seen.push(present), 1000);
      vi.advanceTimersByTime(600);
      window.dispatchEvent(new Event('pointermove'));
      vi.advanceTimersByTime(600);
      expect(seen).toEqual([]);
      vi.advanceTimersByTime(500);
      expect(seen).toEqual([false]);
      window.dispatchEvent(new Event('keydown'));
      window.dispatchEvent(new Event('wheel'));
      expect(seen).toEqual([false, true]);
      stop();
      vi.advanceTimersByTime(5000);
      expect(seen).toEqual([false, true]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    { renderer: 'software', software: true, stillPresentAt: SOFTWARE_AMBIENT_IDLE_MS - 1, quietAt: SOFTWARE_AMBIENT_IDLE_MS },
    { renderer: 'graphics card', software: false, stillPresentAt: AMBIENT_IDLE_MS - 1, quietAt: AMBIENT_IDLE_MS },
  ])('on a $renderer renderer the ambient animation stops after its own pause without input', ({ software, stillPresentAt, quietAt }) => {
    vi.useFakeTimers();
    try {
      const seen: boolean[] = [];
      const stop = watchPresence((present) => seen.push(present), ambientIdleMs(software));
      vi.advanceTimersByTime(stillPresentAt);
      expect(seen).toEqual([]);
      vi.advanceTimersByTime(quietAt - stillPresentAt);
      expect(seen).toEqual([false]);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });

  it('knows the software renderers', () => {
    expect(['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', 'llvmpipe (LLVM 15.0.6, 256 bits)', 'Google SwiftShader'].map(isSoftwareRenderer)).toEqual([true, true, true]);
    expect(['ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0)', 'Mesa Intel(R) UHD Graphics 620 (KBL GT2)'].map(isSoftwareRenderer)).toEqual([false, false]);
  });
});
