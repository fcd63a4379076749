// Pong against the computer on a canvas; the left paddle follows the pointer.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { canvasPoint, useAutoFocus, useFixedStep, useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { BALL, CPU_X, PADDLE_H, PADDLE_W, PLAYER_X, PONG_H, PONG_W, WIN_POINTS, newPong, stepPong, type PongState } from './logic';
import '../solo.css';

function paint(canvas: HTMLCanvasElement | null, s: PongState) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b0f1c';
  ctx.fillRect(0, 0, PONG_W, PONG_H);
  ctx.fillStyle = 'rgba(255,255,255,0.15)';
  for (let y = 0; y < PONG_H; y += 16) ctx.fillRect(PONG_W / 2 - 1, y, 2, 8);
  ctx.fillStyle = '#00ff9d';
  ctx.fillRect(PLAYER_X, s.player, PADDLE_W, PADDLE_H);
  ctx.fillStyle = '#ff4d6d';
  ctx.fillRect(CPU_X, s.cpu, PADDLE_W, PADDLE_H);
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(s.x - BALL / 2, s.y - BALL / 2, BALL, BALL);
  ctx.font = '24px monospace';
  ctx.textAlign = 'center';
  ctx.fillText(`${s.playerPoints}   ${s.cpuPoints}`, PONG_W / 2, 30);
}

function Run({ tier: rawTier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const tier = tierOf(rawTier);
  const game = useRef<PongState>(newPong(tier));
  const pointer = useRef<number | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const board = useAutoFocus<HTMLDivElement>();
  const [shown, setShown] = useState({ points: 0, over: false, cleared: false });
  useFixedStep(
    () => {
      const s = stepPong(game.current, pointer.current, tier, Math.random);
      game.current = s;
      if (s.playerPoints !== shown.points || s.over !== shown.over) setShown({ points: s.playerPoints, over: s.over, cleared: s.playerPoints >= WIN_POINTS });
    },
    () => paint(canvas.current, game.current),
    !shown.over,
  );
  useReport(shown.points, shown.over ? { score: shown.points, cleared: shown.cleared } : null, onScore, onGameOver);
  return (
    <div ref={board} className="qzn-solo-board" tabIndex={0} data-testid="solo-game-pong-solo" data-score={shown.points} data-over={shown.over ? 'true' : 'false'} aria-label={t('soloGames.pongSolo.label')}>
      <canvas
        ref={canvas}
        width={PONG_W}
        height={PONG_H}
        className="qzn-solo-canvas"
        onPointerMove={(e) => {
          pointer.current = canvasPoint(e.currentTarget, e.clientX, e.clientY, PONG_W, PONG_H).y;
        }}
      />
      <p className="qzn-solo-hint">{t('soloGames.pongSolo.hint')}</p>
    </div>
  );
}

export default function PongSolo(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
