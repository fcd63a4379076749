// Breakout on a canvas; the paddle follows the pointer.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { canvasPoint, useAutoFocus, useFixedStep, useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { BALL_R, BO_H, BO_W, BRICK_H, BRICK_W, PADDLE_H, PADDLE_Y, newBreakout, paddleWidth, stepBreakout, type BreakoutState } from './logic';
import '../solo.css';

const ROW_COLOURS = ['#ff4d6d', '#ff9f3e', '#ffd23e', '#4dff88', '#3ee6ff'];

function paint(canvas: HTMLCanvasElement | null, s: BreakoutState, tier: number) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b0f1c';
  ctx.fillRect(0, 0, BO_W, BO_H);
  s.bricks.forEach((b, i) => {
    if (!b.alive) return;
    ctx.fillStyle = ROW_COLOURS[Math.floor(i / 10) % ROW_COLOURS.length];
    ctx.fillRect(b.x, b.y, BRICK_W, BRICK_H);
  });
  const w = paddleWidth(tier);
  ctx.fillStyle = '#00ff9d';
  ctx.fillRect(s.paddle - w / 2, PADDLE_Y, w, PADDLE_H);
  ctx.fillStyle = '#ffffff';
  ctx.beginPath();
  ctx.arc(s.x, s.y, BALL_R, 0, Math.PI * 2);
  ctx.fill();
}

function Run({ tier: rawTier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const tier = tierOf(rawTier);
  const game = useRef<BreakoutState>(newBreakout(tier));
  const pointer = useRef<number | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const board = useAutoFocus<HTMLDivElement>();
  const [shown, setShown] = useState<{ score: number; status: BreakoutState['status'] }>({ score: 0, status: 'playing' });
  useFixedStep(
    () => {
      const s = stepBreakout(game.current, pointer.current, tier);
      game.current = s;
      if (s.score !== shown.score || s.status !== shown.status) setShown({ score: s.score, status: s.status });
    },
    () => paint(canvas.current, game.current, tier),
    shown.status === 'playing',
  );
  const over = shown.status !== 'playing';
  useReport(shown.score, over ? { score: shown.score, cleared: shown.status === 'cleared' } : null, onScore, onGameOver);
  return (
    <div ref={board} className="qzn-solo-board" tabIndex={0} data-testid="solo-game-breakout" data-score={shown.score} data-over={over ? 'true' : 'false'} aria-label={t('soloGames.breakout.label')}>
      <canvas
        ref={canvas}
        width={BO_W}
        height={BO_H}
        className="qzn-solo-canvas"
        onPointerMove={(e) => {
          pointer.current = canvasPoint(e.currentTarget, e.clientX, e.clientY, BO_W, BO_H).x;
        }}
      />
      <p className="qzn-solo-hint">{t('soloGames.breakout.hint')}</p>
    </div>
  );
}

export default function Breakout(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
