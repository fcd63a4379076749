// Pong against the computer on a canvas; the left paddle follows the pointer.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Board, GameCanvas } from '../shared/Board';
import { useReport, useSimulation } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { BALL, CPU_X, PADDLE_H, PADDLE_W, PLAYER_X, PONG_H, PONG_W, WIN_POINTS, newPong, stepPong, type PongState } from './logic';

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
  const pointer = useRef<number | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const { shown } = useSimulation(
    () => newPong(tier),
    (s) => stepPong(s, pointer.current, tier, Math.random),
    (s) => paint(canvas.current, s),
    (s) => ({ points: s.playerPoints, over: s.over }),
    (v) => !v.over,
  );
  useReport(shown.points, shown.over ? { score: shown.points, cleared: shown.points >= WIN_POINTS } : null, onScore, onGameOver);
  return (
    <Board game="pong-solo" score={shown.points} over={shown.over} label={t('soloGames.pongSolo.label')} hint={t('soloGames.pongSolo.hint')}>
      <GameCanvas width={PONG_W} height={PONG_H} canvasRef={canvas} onPointer={(_x, y) => (pointer.current = y)} />
    </Board>
  );
}

export default function PongSolo(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
