// Pong over the relay ("Pong en ligne"). The host runs the game on every
// display frame and pushes it every 90 ms; the guest pushes its paddle, adopts
// the host's state and draws the field mirrored, so each player sees his own
// paddle on the left, the ball carried on for at most 120 ms past the last state.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps } from '../contracts';
import { BALL, clampPaddle, ease, extrapolateBall, newPong, PADDLE_H, PADDLE_W, PADDLE_X, PONG_H, PONG_W, stepPong, type PongState } from './rules/pong';
import { useEvery, useFrameLoop, useScoreboard } from './realtime';
import { readPayload, REALTIME_MS, usePolling } from './sync';
import { fr } from './texts';
import { DuelBar } from './turnDuel';

const T = fr.duels;
const OWN_EASE = 0.25;
const OPPONENT_EASE = 0.4;

type HostPayload = PongState & { round: number };
const n = z.number().finite();
const hostSchema: z.ZodType<HostPayload> = z.object({
  bx: n, by: n, vx: n, vy: n,
  paddles: z.tuple([n, n]),
  scores: z.tuple([z.number().int().min(0), z.number().int().min(0)]),
  over: z.boolean(),
  round: z.number().int().min(0),
});
const guestSchema = z.object({ y: n });

export function PongNetwork({ isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const game = useRef<HostPayload | null>(isHost ? { ...newPong(), round: 0 } : null);
  const lastStateAt = useRef(0);
  const target = useRef((PONG_H - PADDLE_H) / 2);
  const own = useRef((PONG_H - PADDLE_H) / 2);
  const opponent = useRef((PONG_H - PADDLE_H) / 2);
  const opponentTarget = useRef((PONG_H - PADDLE_H) / 2);
  const [connected, setConnected] = useState(false);
  const board = useScoreboard(isHost, onResult, (me, them) => t('duels.pong.score', { me, them, defaultValue: T.pong.score }));

  useFrameLoop((_elapsed, now) => {
    own.current = ease(own.current, target.current, OWN_EASE);
    opponent.current = ease(opponent.current, opponentTarget.current, OPPONENT_EASE);
    const g = game.current;
    // The host's game waits for the guest.
    if (g && isHost && connected) {
      game.current = { ...stepPong({ ...g, paddles: [own.current, opponent.current] }), round: g.round };
    }
    const cur = game.current;
    board.update(cur);
    draw(canvas.current, cur, now - lastStateAt.current);
  });

  useEvery(REALTIME_MS, () => {
    if (isHost && game.current) push(JSON.stringify(game.current));
    else if (!isHost) push(JSON.stringify({ y: Math.round(own.current * 10) / 10 }));
  });

  usePolling(pull, REALTIME_MS, (reply) => {
    if (reply.opponentPayload) setConnected(true);
    if (isHost) {
      const p = readPayload(reply.opponentPayload, guestSchema);
      if (p) opponentTarget.current = clampPaddle(p.y);
    } else {
      const p = readPayload(reply.opponentPayload, hostSchema);
      if (p) {
        game.current = p;
        lastStateAt.current = performance.now();
        opponentTarget.current = clampPaddle(p.paddles[0]);
      }
    }
  });

  // The host's view: own paddle index 0 on the left. The guest's: mirrored.
  function draw(el: HTMLCanvasElement | null, g: HostPayload | null, sinceState: number) {
    const ctx = el?.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, PONG_W, PONG_H);
    ctx.fillStyle = 'rgba(255,255,255,0.15)';
    for (let y = 0; y < PONG_H; y += 20) ctx.fillRect(PONG_W / 2 - 1, y, 2, 10);
    ctx.fillStyle = '#00ff9d';
    ctx.fillRect(PADDLE_X, own.current, PADDLE_W, PADDLE_H);
    ctx.fillStyle = '#ff3d7f';
    ctx.fillRect(PONG_W - PADDLE_X - PADDLE_W, opponent.current, PADDLE_W, PADDLE_H);
    if (!g) return;
    const ball = isHost ? { x: g.bx, y: g.by } : extrapolateBall(g, sinceState);
    ctx.fillStyle = '#fff';
    ctx.fillRect(isHost ? ball.x : PONG_W - ball.x - BALL, ball.y, BALL, BALL);
  }

  const follow = (clientY: number) => {
    const el = canvas.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    target.current = clampPaddle(((clientY - r.top) / (r.height || PONG_H)) * PONG_H - PADDLE_H / 2);
  };

  const replay = () => {
    const g = game.current;
    game.current = { ...newPong(), round: (g?.round ?? 0) + 1 };
  };
  return (
    <div className="qzn-duel">
      <DuelBar connected={connected} status={board.status} over={board.over} isHost={isHost} onReplay={replay} onLeave={onLeave} />
      <canvas ref={canvas} width={PONG_W} height={PONG_H} data-testid="pong-field"
        onPointerMove={(e) => follow(e.clientY)} onTouchMove={(e) => e.touches[0] && follow(e.touches[0].clientY)} />
      <p className="qzn-duel-note">{t('duels.pong.hint', T.pong.hint)}</p>
    </div>
  );
}
