// What pong and air hockey share over the relay: a display-frame loop, a
// timer pushing every 90 ms, and the scores turned into this side's status.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { DuelOutcome } from '../contracts';
import { useResultOnce } from './sync';
import { fr } from './texts';

const T = fr.duels;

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

/** The part of the host's game the page shows: the scores, the end, and the round ("Rejouer" counts them). */
export interface Scoreboard {
  scores: [number, number];
  over: boolean;
  round: number;
}

/** The status line of a real-time duel, updated from the game loop only when
 *  the scores change, with the result reported once per round. */
export function useScoreboard(isHost: boolean, onResult: (o: DuelOutcome) => void, scoreText: (mine: number, theirs: number) => string) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<Scoreboard | null>(null);
  const last = useRef<Scoreboard | null>(null);
  const update = (cur: Scoreboard | null) => {
    const was = last.current;
    if (!cur || (was && was.scores[0] === cur.scores[0] && was.scores[1] === cur.scores[1] && was.over === cur.over && was.round === cur.round)) return;
    last.current = { scores: [cur.scores[0], cur.scores[1]], over: cur.over, round: cur.round };
    setShown(last.current);
  };
  const outcome = shown ? realtimeOutcome(shown.scores, shown.over, isHost) : null;
  useResultOnce(shown?.round ?? -1, outcome, onResult);
  const [mine, theirs] = shown ? (isHost ? shown.scores : [shown.scores[1], shown.scores[0]]) : [0, 0];
  const status = !shown ? t('duels.waitHost', T.waitHost)
    : outcome === 'win' ? t('duels.youWin', T.youWin)
      : outcome === 'loss' ? t('duels.theyWin', T.theyWin)
        : outcome === 'draw' ? t('duels.tie', T.tie) : scoreText(mine, theirs);
  return { update, status, over: !!outcome };
}
