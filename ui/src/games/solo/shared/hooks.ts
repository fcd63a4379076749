// Timers and loops shared by the games. Each stops with its component, so
// a remount (a new reset key) starts from nothing left running.
import { useEffect, useRef, type RefObject } from 'react';

export const STEP_MS = 1000 / 60;
/** The most time one animation frame may catch up on. */
export const MAX_BACKLOG_MS = 200;

/** Runs `step` at a fixed 1/60 s driven by animation frames (at most 200 ms
 *  of backlog per frame), then `draw`, while `running`. */
export function useFixedStep(step: () => void, draw: () => void, running: boolean): void {
  const stepRef = useRef(step);
  const drawRef = useRef(draw);
  stepRef.current = step;
  drawRef.current = draw;
  useEffect(() => {
    drawRef.current();
    if (!running) return;
    let frame = 0;
    let last: number | null = null;
    let acc = 0;
    const tick = (now: number) => {
      if (last !== null) acc += Math.min(MAX_BACKLOG_MS, now - last);
      last = now;
      while (acc >= STEP_MS) {
        stepRef.current();
        acc -= STEP_MS;
      }
      drawRef.current();
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [running]);
}

/** Calls `fn` every `ms` while `running`. */
export function useInterval(fn: () => void, ms: number, running: boolean): void {
  const ref = useRef(fn);
  ref.current = fn;
  useEffect(() => {
    if (!running) return;
    const id = window.setInterval(() => ref.current(), ms);
    return () => window.clearInterval(id);
  }, [ms, running]);
}

/** Key presses on the window (the touch controls send theirs there too). */
export function useKeys(onKey: (e: KeyboardEvent) => void, active = true): void {
  const ref = useRef(onKey);
  ref.current = onKey;
  useEffect(() => {
    if (!active) return;
    const handler = (e: KeyboardEvent) => ref.current(e);
    window.addEventListener('keydown', handler);
    return () => window.removeEventListener('keydown', handler);
  }, [active]);
}

/** Reports the running score whenever it changes, and the end once. */
export function useReport(score: number, over: { score: number; cleared: boolean } | null, onScore: (s: number) => void, onGameOver: (s: number, cleared?: boolean) => void): void {
  const scoreRef = useRef(onScore);
  const overRef = useRef(onGameOver);
  scoreRef.current = onScore;
  overRef.current = onGameOver;
  const ended = useRef(false);
  useEffect(() => {
    scoreRef.current(score);
  }, [score]);
  useEffect(() => {
    if (!over || ended.current) return;
    ended.current = true;
    overRef.current(over.score, over.cleared);
  }, [over]);
}

/** Timeouts that all stop with the component. */
export function useTimeouts(): (fn: () => void, ms: number) => void {
  const ids = useRef(new Set<number>());
  useEffect(() => {
    const set = ids.current;
    return () => {
      for (const id of set) window.clearTimeout(id);
      set.clear();
    };
  }, []);
  return useRef((fn: () => void, ms: number) => {
    const id = window.setTimeout(() => {
      ids.current.delete(id);
      fn();
    }, ms);
    ids.current.add(id);
  }).current;
}

/** Gives the board the keyboard focus once shown, so keys work without a click. */
export function useAutoFocus<T extends HTMLElement>(): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => {
    ref.current?.focus({ preventScroll: true });
  }, []);
  return ref;
}

/** The pointer's position in canvas units. */
export function canvasPoint(canvas: HTMLCanvasElement, clientX: number, clientY: number, width: number, height: number): { x: number; y: number } {
  const r = canvas.getBoundingClientRect();
  const sx = r.width > 0 ? width / r.width : 1;
  const sy = r.height > 0 ? height / r.height : 1;
  return { x: (clientX - r.left) * sx, y: (clientY - r.top) * sy };
}
