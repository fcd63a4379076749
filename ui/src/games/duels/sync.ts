// The relay's side of the duels: payloads are JSON texts, read leniently (an
// odd or oversized text from the other side is ignored, never trusted to
// crash a screen), and the turn-based games share one whole-state exchange
// numbered by `seq`.
import { useEffect, useRef } from 'react';
import type { z } from 'zod';
import type { NetPull } from '../api';

/** The relay refuses texts past 16 KB; ours stay far below. */
export const MAX_PAYLOAD = 16_000;
export const TURN_POLL_MS = 300;
export const REALTIME_MS = 90;

export function readPayload<T>(text: string | null | undefined, schema: z.ZodType<T>): T | null {
  if (!text || text.length > MAX_PAYLOAD) return null;
  try {
    const parsed = schema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

export interface Synced<G> {
  seq: number;
  game: G;
}

/** The state a side holds after reading the opponent's: the opponent's when its `seq` is higher. */
export function adopt<G>(mine: Synced<G> | null, theirs: Synced<G> | null): Synced<G> | null {
  if (!theirs) return mine;
  if (!mine || theirs.seq > mine.seq) return theirs;
  return mine;
}

/** The next state: a move or a fresh game, numbered one above the current one. */
export const advance = <G>(cur: Synced<G> | null, game: G): Synced<G> => ({ seq: (cur?.seq ?? -1) + 1, game });

/** Pulls every `ms` while mounted, one pull at a time: the next waits for the
 *  answer. A failed pull is skipped and the next tick tries again. */
export function usePolling(pull: () => Promise<NetPull>, ms: number, onReply: (reply: NetPull) => void) {
  const latest = useRef({ pull, onReply });
  latest.current = { pull, onReply };
  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = async () => {
      try {
        const reply = await latest.current.pull();
        if (!stopped) latest.current.onReply(reply);
      } catch {
        // The next tick tries again.
      }
      if (!stopped) timer = setTimeout(tick, ms);
    };
    timer = setTimeout(tick, ms);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [ms]);
}

/** Reports each finished game once: `key` names the game (a new one re-arms it). */
export function useResultOnce(key: number | string, outcome: 'win' | 'loss' | 'draw' | null, onResult: (o: 'win' | 'loss' | 'draw') => void) {
  const reported = useRef<number | string | null>(null);
  useEffect(() => {
    if (outcome && reported.current !== key) {
      reported.current = key;
      onResult(outcome);
    }
  }, [key, outcome, onResult]);
}
