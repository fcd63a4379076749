// Breakout on a canvas; the paddle follows the pointer.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Board, GameCanvas } from '../shared/Board';
import { useReport, useSimulation } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { BALL_R, BO_H, BO_W, BRICK_COLS, BRICK_H, BRICK_W, PADDLE_H, PADDLE_Y, newBreakout, paddleWidth, stepBreakout, type BreakoutState } from './logic';

const ROW_COLOURS = ['#ff4d6d', '#ff9f3e', '#ffd23e', '#4dff88', '#3ee6ff'];

function paint(canvas: HTMLCanvasElement | null, s: BreakoutState, tier: number) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b0f1c';
  ctx.fillRect(0, 0, BO_W, BO_H);
  s.bricks.forEach((b, i) => {
    if (!b.alive) return;
    ctx.fillStyle = ROW_COLOURS[Math.floor(i / BRICK_COLS) % ROW_COLOURS.length];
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
  const pointer = useRef<number | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const { shown } = useSimulation(
    () => newBreakout(tier),
    (s) => stepBreakout(s, pointer.current, tier),
    (s) => paint(canvas.current, s, tier),
    (s) => ({ score: s.score, status: s.status }),
    (v) => v.status === 'playing',
  );
  const over = shown.status !== 'playing';
  useReport(shown.score, over ? { score: shown.score, cleared: shown.status === 'cleared' } : null, onScore, onGameOver);
  return (
    <Board game="breakout" score={shown.score} over={over} label={t('soloGames.breakout.label')} hint={t('soloGames.breakout.hint')}>
      <GameCanvas width={BO_W} height={BO_H} canvasRef={canvas} onPointer={(x) => (pointer.current = x)} />
    </Board>
  );
}

export default function Breakout(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
