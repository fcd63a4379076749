// The loop the bomb maze, the kart race and the energy race share: the state
// read every 110 ms and the input sent every 90 ms until a state says the
// match is finished, the canvas drawn once per state (and again when an
// avatar arrives), and the held keys taken from the whole window.
import { useEffect, useRef, useState } from 'react';
import type { RoomInfo } from '../api';
import { useMatchState, useTicker, useWindowKeys } from './lifecycle';
import { avatarFor } from './tokens';

export const STATE_MS = 110;
export const INPUT_MS = 90;

export type AvatarOf = (url: string) => CanvasImageSource | null;

export function useLiveMatch<S extends { room: RoomInfo; finished: boolean }>({ read, leave, send, draw, mark }: {
  read: () => Promise<S>; leave: () => Promise<unknown>;
  /** One input tick; it sends nothing when it returns nothing. */
  send: () => Promise<unknown> | undefined;
  draw: (ctx: CanvasRenderingContext2D, s: S, avatar: AvatarOf) => void;
  /** Writes what the canvas shows on its element, drawn or not. */
  mark?: (canvas: HTMLCanvasElement, s: S) => void;
}) {
  const [avatarsLoaded, setAvatarsLoaded] = useState(0);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawLatest = useRef({ draw, mark });
  drawLatest.current = { draw, mark };
  const { state, error, over: finished } = useMatchState<S>({
    ms: STATE_MS, read, leave, done: (s) => s.room.status === 'done', stopWhen: (s) => s.finished,
  });
  useTicker(INPUT_MS, send, { enabled: !finished });
  useEffect(() => {
    const el = canvas.current;
    if (!el || !state) return;
    drawLatest.current.mark?.(el, state);
    const ctx = el.getContext('2d');
    if (ctx) drawLatest.current.draw(ctx, state, (url) => avatarFor(url, () => setAvatarsLoaded((n) => n + 1)));
  }, [state, avatarsLoaded]);
  return { state, error, canvas };
}

/** Keys held, as the game counts them. */
export interface HeldKeys<K> { press(key: K): void; release(key: K): void; clear(): void }

/** Physical keys (`KeyboardEvent.code`) mapped to the game's keys: their
 *  default action is suppressed and an auto-repeated press is ignored.
 *  `actions` are one-shot keys (the bomb maze's Space). */
export function useHeldKeys<K>(map: Readonly<Record<string, K>>, held: HeldKeys<K>, actions: Readonly<Record<string, () => void>> = {}) {
  useWindowKeys(
    (e) => {
      const key = map[e.code];
      const action = actions[e.code];
      if (key === undefined && !action) return;
      e.preventDefault();
      if (e.repeat) return;
      if (key !== undefined) held.press(key);
      else action();
    },
    (e) => {
      const key = map[e.code];
      if (key !== undefined) held.release(key);
    },
    () => held.clear(),
  );
}
