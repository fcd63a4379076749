// When a 3D view draws. A WebGL frame costs a lot (a whole core or more on
// software rendering), so the view draws only when something changed, at
// the display's rate while something moves under the user's hand (a drag,
// the damping after it, a flight, a transition), at a lower steady rate
// while only an ambient animation runs (auto-rotation, rings), and never
// while it cannot be seen.

export interface DrawClock {
  now(): number;
  frame(cb: (t: number) => void): number;
  cancelFrame(id: number): void;
  after(ms: number, cb: () => void): ReturnType<typeof setTimeout>;
  cancelAfter(id: ReturnType<typeof setTimeout>): void;
}

export const browserClock: DrawClock = {
  now: () => performance.now(),
  frame: (cb) => requestAnimationFrame(cb),
  cancelFrame: (id) => cancelAnimationFrame(id),
  after: (ms, cb) => setTimeout(cb, ms),
  cancelAfter: (id) => clearTimeout(id),
};

/** Frames a second while only an ambient animation runs: every third frame
 *  of a 60 Hz display. The auto-rotation turns the view by under 2° a second
 *  and the rings grow by a few pixels a second, so a step moves things by
 *  about a pixel, which reads as smooth motion, for a third of the cost. */
export const AMBIENT_FPS = 20;
/** The ambient rate where WebGL runs on the processor (no graphics card):
 *  there one frame of the globe costs 50 to 150 ms of processor time. */
export const SOFTWARE_AMBIENT_FPS = 6;
/** An ambient animation is for someone at the machine: it stops after this
 *  long without a pointer, key or wheel in the page, and goes on at the next one. */
export const AMBIENT_IDLE_MS = 90_000;
/** Where WebGL draws on the processor a second of the ambient animation
 *  costs more than half a core, which a user who looks away, or plays beside
 *  the client, pays for nothing: there it stops after this short a pause. */
export const SOFTWARE_AMBIENT_IDLE_MS = 10_000;

/** How long the ambient animation goes on without input, on a software
 *  renderer (`software`) or a graphics card. */
export function ambientIdleMs(software: boolean): number {
  return software ? SOFTWARE_AMBIENT_IDLE_MS : AMBIENT_IDLE_MS;
}
/** Half a display frame: an ambient frame this close to its time is drawn,
 *  and its timer wakes this much early, so it lands on the display frame. */
const SLACK_MS = 8;

export interface DrawSchedule {
  /** Draws on the next frame, then keeps the full rate for `holdMs`. */
  invalidate(holdMs?: number): void;
  /** An ambient animation runs (drawn at `AMBIENT_FPS`) or not. */
  setAmbient(on: boolean): void;
  /** The view can be seen (on screen, in a visible window, not zero-sized) or not. */
  setShown(shown: boolean): void;
  /** True while frames are scheduled (full rate or ambient). */
  readonly active: boolean;
  dispose(): void;
}

/**
 * `draw(t, dt)` draws one frame at time `t` (ms), `dt` seconds after the
 * previous one (capped, so a pause does not jump), and answers true while it
 * wants the full rate for another frame (damping, a flight). `onActive` is told
 * when frames start and stop, to pause animations the view does not own.
 */
export function createDrawSchedule(
  draw: (t: number, dt: number) => boolean,
  options: { clock?: DrawClock; ambientFps?: number; onActive?: (active: boolean) => void } = {},
): DrawSchedule {
  const clock = options.clock ?? browserClock;
  const interval = 1000 / (options.ambientFps ?? AMBIENT_FPS);
  let shown = true;
  let ambient = false;
  let dirty = true;
  let holdUntil = 0;
  let wantsMore = false;
  let lastDraw: number | null = null;
  let frameId: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let active = false;
  let disposed = false;

  const setActive = (on: boolean) => {
    if (on === active) return;
    active = on;
    options.onActive?.(on);
  };
  const cancel = () => {
    if (frameId !== null) clock.cancelFrame(frameId);
    if (timer !== null) clock.cancelAfter(timer);
    frameId = null;
    timer = null;
  };
  const fullRate = (now: number) => dirty || wantsMore || now < holdUntil;

  const onFrame = (t: number) => {
    frameId = null;
    if (disposed || !shown) return;
    const now = clock.now();
    const due = fullRate(now) || (ambient && (lastDraw === null || now - lastDraw >= interval - SLACK_MS));
    if (due) {
      const dt = lastDraw === null ? 0 : Math.min(0.1, (now - lastDraw) / 1000);
      lastDraw = now;
      dirty = false;
      wantsMore = draw(t, dt);
    }
    schedule();
  };

  // Full rate: the next display frame. Ambient only: a timer up to the next
  // ambient frame, so the page is not woken on every display frame for
  // nothing. Otherwise nothing is scheduled until something changes.
  function schedule() {
    if (disposed || !shown) {
      cancel();
      setActive(false);
      return;
    }
    const now = clock.now();
    if (fullRate(now)) {
      if (timer !== null) clock.cancelAfter(timer);
      timer = null;
      if (frameId === null) frameId = clock.frame(onFrame);
      setActive(true);
    } else if (ambient) {
      if (frameId === null && timer === null) {
        const wait = lastDraw === null ? 0 : Math.max(0, interval - SLACK_MS - (now - lastDraw));
        timer = clock.after(wait, () => {
          timer = null;
          if (frameId === null && !disposed && shown) frameId = clock.frame(onFrame);
        });
      }
      setActive(true);
    } else {
      cancel();
      setActive(false);
    }
  }

  schedule();
  return {
    invalidate(holdMs = 0) {
      if (disposed) return;
      dirty = true;
      holdUntil = Math.max(holdUntil, clock.now() + holdMs);
      schedule();
    },
    setAmbient(on) {
      ambient = on;
      schedule();
    },
    setShown(next) {
      if (next === shown) return;
      shown = next;
      // Coming back: draw at once, without a jump of the ambient motion.
      if (shown) {
        dirty = true;
        lastDraw = null;
      }
      schedule();
    },
    get active() {
      return active;
    },
    dispose() {
      disposed = true;
      cancel();
      setActive(false);
    },
  };
}

/** Follows whether `host` can be seen: on screen (an IntersectionObserver,
 *  which also reports a hidden ancestor), in a visible window, with a size. */
export function watchShown(host: HTMLElement, onChange: (shown: boolean) => void): () => void {
  let intersecting = true;
  let sized = host.clientWidth > 0 && host.clientHeight > 0;
  let last: boolean | null = null;
  const report = () => {
    const shown = intersecting && sized && !document.hidden;
    if (shown !== last) {
      last = shown;
      onChange(shown);
    }
  };
  const onVisibility = () => report();
  document.addEventListener('visibilitychange', onVisibility);
  const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => {
    sized = host.clientWidth > 0 && host.clientHeight > 0;
    report();
  });
  sizes?.observe(host);
  const seen = typeof IntersectionObserver === 'undefined' ? null : new IntersectionObserver((entries) => {
    const entry = entries[entries.length - 1];
    if (entry) intersecting = entry.isIntersecting;
    report();
  });
  seen?.observe(host);
  report();
  return () => {
    document.removeEventListener('visibilitychange', onVisibility);
    sizes?.disconnect();
    seen?.disconnect();
  };
}

/** Tells whether someone used the page (pointer, keys, wheel, touch) within
 *  `idleMs`: true at once on input, false once it stayed quiet that long. */
export function watchPresence(onChange: (present: boolean) => void, idleMs = AMBIENT_IDLE_MS, clock: Pick<DrawClock, 'after' | 'cancelAfter'> = browserClock): () => void {
  let present = true;
  let timer = clock.after(idleMs, () => quiet());
  function quiet() {
    present = false;
    onChange(false);
  }
  const onInput = () => {
    clock.cancelAfter(timer);
    timer = clock.after(idleMs, quiet);
    if (!present) {
      present = true;
      onChange(true);
    }
  };
  const kinds = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'] as const;
  for (const k of kinds) window.addEventListener(k, onInput, { passive: true, capture: true });
  return () => {
    clock.cancelAfter(timer);
    for (const k of kinds) window.removeEventListener(k, onInput, { capture: true });
  };
}

/** True when WebGL draws on the processor (a software renderer). */
export function isSoftwareRenderer(name: string): boolean {
  return /swiftshader|llvmpipe|softpipe|software/i.test(name);
}
