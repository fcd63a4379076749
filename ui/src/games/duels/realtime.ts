// What pong and air hockey share over the relay: a display-frame loop, a
// timer pushing every 90 ms, and the scores turned into this side's status.
import { useEffect, useRef } from 'react';

/** Calls `frame` on every display frame with the milliseconds since the last one. */
export function useFrameLoop(frame: (elapsedMs: number, now: number) => void) {
  const latest = useRef(frame);
  latest.current = frame;
  useEffect(() => {
    let id = 0;
    let last = performance.now();
    const loop = (now: number) => {
      latest.current(now - last, now);
      last = now;
      id = requestAnimationFrame(loop);
    };
    id = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(id);
  }, []);
}

/** Runs `tick` every `ms` while mounted. */
export function useEvery(ms: number, tick: () => void) {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    const id = setInterval(() => latest.current(), ms);
    return () => clearInterval(id);
  }, [ms]);
}

/** This side's outcome from [host, guest] scores once a game is over. */
export function realtimeOutcome(scores: readonly [number, number], over: boolean, isHost: boolean): 'win' | 'loss' | 'draw' | null {
  if (!over) return null;
  const [mine, theirs] = isHost ? scores : [scores[1], scores[0]];
  return mine > theirs ? 'win' : mine < theirs ? 'loss' : 'draw';
}
