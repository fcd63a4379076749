// Air hockey over the relay. The host runs the table in fixed steps of
// 1/60 s and pushes it every 90 ms; the guest moves its own mallet the same
// way, pushes it in the host's coordinates (mirrored) and draws the host's
// table mirrored, so each player sees his mallet at the bottom.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps } from '../contracts';
import {
  clampBottomHalf, GOAL_HALF, MALLET_R, mirror, moveMallet, newHockey, PUCK_R, stepHockey, stepsFor, TABLE_H, TABLE_W,
  type HeldKeys, type HockeyState, type Vec,
} from './rules/airHockey';
import { useEvery, useFrameLoop, useScoreboard } from './realtime';
import { readPayload, REALTIME_MS, usePolling } from './sync';
import { fr } from './texts';
import { DuelBar } from './turnDuel';

const T = fr.duels;
type HostPayload = HockeyState & { round: number };
const n = z.number().finite();
const vec = z.object({ x: n, y: n });
const hostSchema: z.ZodType<HostPayload> = z.object({
  puck: vec, v: vec, mallets: z.tuple([vec, vec]),
  scores: z.tuple([z.number().int().min(0), z.number().int().min(0)]),
  over: z.boolean(), round: z.number().int().min(0),
});
const KEYS: Record<string, keyof HeldKeys> = {
  z: 'up', w: 'up', arrowup: 'up', s: 'down', arrowdown: 'down', q: 'left', a: 'left', arrowleft: 'left', d: 'right', arrowright: 'right',
};

function useHeldKeys() {
  const held = useRef<HeldKeys>({ up: false, down: false, left: false, right: false });
  useEffect(() => {
    const set = (down: boolean) => (e: KeyboardEvent) => {
      const k = KEYS[e.key.toLowerCase()];
      if (!k) return;
      held.current[k] = down;
      e.preventDefault();
    };
    const onDown = set(true);
    const onUp = set(false);
    window.addEventListener('keydown', onDown);
    window.addEventListener('keyup', onUp);
    return () => {
      window.removeEventListener('keydown', onDown);
      window.removeEventListener('keyup', onUp);
    };
  }, []);
  return held;
}

export function AirHockeyNetwork({ isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const held = useHeldKeys();
  const table = useRef<HostPayload | null>(isHost ? { ...newHockey(), round: 0 } : null);
  /** This side's mallet in its own coordinates (the bottom half). */
  const own = useRef<Vec>(clampBottomHalf({ x: TABLE_W / 2, y: TABLE_H - 80 }));
  const backlog = useRef(0);
  const [connected, setConnected] = useState(false);
  const board = useScoreboard(isHost, onResult, (me, them) => t('duels.hockey.score', { me, them, defaultValue: T.hockey.score }));

  useFrameLoop((elapsed) => {
    const run = stepsFor(backlog.current, elapsed);
    backlog.current = run.backlogMs;
    for (let i = 0; i < run.steps; i++) {
      own.current = moveMallet(own.current, held.current);
      const g = table.current;
      // The host's table waits for the guest.
      if (g && isHost && connected) table.current = { ...stepHockey({ ...g, mallets: [own.current, g.mallets[1]] }), round: g.round };
    }
    const cur = table.current;
    board.update(cur);
    draw(canvas.current, cur);
  });

  useEvery(REALTIME_MS, () => {
    if (isHost && table.current) push(JSON.stringify(table.current));
    else if (!isHost) push(JSON.stringify(mirror(own.current)));
  });

  usePolling(pull, REALTIME_MS, (reply) => {
    if (reply.opponentPayload) setConnected(true);
    if (isHost) {
      const p = readPayload(reply.opponentPayload, vec);
      // The guest's mallet, kept inside the top half.
      if (p && table.current) table.current = { ...table.current, mallets: [table.current.mallets[0], mirror(clampBottomHalf(mirror(p)))] };
    } else {
      const p = readPayload(reply.opponentPayload, hostSchema);
      if (p) table.current = p;
    }
  });

  function draw(el: HTMLCanvasElement | null, g: HostPayload | null) {
    const ctx = el?.getContext('2d');
    if (!ctx) return;
    const view = (p: Vec) => (isHost ? p : mirror(p));
    ctx.clearRect(0, 0, TABLE_W, TABLE_H);
    ctx.strokeStyle = 'rgba(255,255,255,0.2)';
    ctx.beginPath();
    ctx.moveTo(0, TABLE_H / 2);
    ctx.lineTo(TABLE_W, TABLE_H / 2);
    ctx.stroke();
    ctx.fillStyle = '#ffd34d';
    ctx.fillRect(TABLE_W / 2 - GOAL_HALF, 0, GOAL_HALF * 2, 4);
    ctx.fillRect(TABLE_W / 2 - GOAL_HALF, TABLE_H - 4, GOAL_HALF * 2, 4);
    const disc = (p: Vec, r: number, colour: string) => {
      ctx.fillStyle = colour;
      ctx.beginPath();
      ctx.arc(p.x, p.y, r, 0, Math.PI * 2);
      ctx.fill();
    };
    disc(own.current, MALLET_R, '#00ff9d');
    if (!g) return;
    disc(view(g.mallets[isHost ? 1 : 0]), MALLET_R, '#ff3d7f');
    disc(view(g.puck), PUCK_R, '#fff');
  }

  const replay = () => {
    const g = table.current;
    table.current = { ...newHockey(), mallets: g ? g.mallets : newHockey().mallets, round: (g?.round ?? 0) + 1 };
  };
  return (
    <div className="qzn-duel">
      <DuelBar connected={connected} status={board.status} over={board.over} isHost={isHost} onReplay={replay} onLeave={onLeave} />
      <canvas ref={canvas} width={TABLE_W} height={TABLE_H} data-testid="hockey-table" />
      <p className="qzn-duel-note">{t('duels.hockey.hint', T.hockey.hint)}</p>
    </div>
  );
}
