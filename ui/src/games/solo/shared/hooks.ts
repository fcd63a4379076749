// Timers and loops shared by the games. Each stops with its component, so
// a remount (a new reset key) starts from nothing left running.
import { useEffect, useRef, useState, type RefObject } from 'react';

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

/** A game stepped at a fixed rate in a ref (no render per step), with a
 *  small view of it kept in state: the component renders when the view
 *  changes. `update` changes the game between steps (a key, a click). */
export function useSimulation<S, V extends Record<string, unknown>>(
  init: () => S,
  step: (s: S) => S,
  paint: (s: S) => void,
  view: (s: S) => V,
  running: (v: V) => boolean,
): { shown: V; update: (fn: (s: S) => S) => void } {
  const game = useRef<S | null>(null);
  if (game.current === null) game.current = init();
  const [shown, setShown] = useState(() => view(game.current as S));
  const shownRef = useRef(shown);
  const put = (next: S) => {
    game.current = next;
    const v = view(next);
    if (Object.keys(v).some((k) => v[k] !== shownRef.current[k])) {
      shownRef.current = v;
      setShown(v);
    }
  };
  useFixedStep(
    () => put(step(game.current as S)),
    () => paint(game.current as S),
    running(shown),
  );
  return { shown, update: (fn) => put(fn(game.current as S)) };
}
