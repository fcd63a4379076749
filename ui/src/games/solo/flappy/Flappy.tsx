// Flappy on a canvas: space, the up arrow or a click flaps.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Board, GameCanvas } from '../shared/Board';
import { useKeys, useReport, useSimulation } from '../shared/hooks';
import type { TieredGameProps } from '../shared/types';
import { BIRD_R, BIRD_X, FL_H, FL_W, PIPE_GAP, PIPE_W, flap, newFlappy, stepFlappy, type FlappyState } from './logic';

function paint(canvas: HTMLCanvasElement | null, s: FlappyState) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b1530';
  ctx.fillRect(0, 0, FL_W, FL_H);
  ctx.fillStyle = '#00c27a';
  for (const p of s.pipes) {
    ctx.fillRect(p.x, 0, PIPE_W, p.gapTop);
    ctx.fillRect(p.x, p.gapTop + PIPE_GAP, PIPE_W, FL_H - p.gapTop - PIPE_GAP);
  }
  ctx.fillStyle = '#ffd23e';
  ctx.beginPath();
  ctx.arc(BIRD_X, s.y, BIRD_R, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#ffffff';
  ctx.font = '28px monospace';
  ctx.textAlign = 'center';
  ctx.fillText(String(s.score), FL_W / 2, 44);
}

function Run({ onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const { shown, update } = useSimulation(
    newFlappy,
    (s) => stepFlappy(s, Math.random),
    (s) => paint(canvas.current, s),
    (s) => ({ score: s.score, over: s.over, started: s.started }),
    (v) => !v.over,
  );
  useKeys((e) => {
    if (e.key !== ' ' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    update(flap);
  }, !shown.over);
  useReport(shown.score, shown.over ? { score: shown.score, cleared: false } : null, onScore, onGameOver);
  return (
    <Board game="flappy" score={shown.score} over={shown.over} label={t('soloGames.flappy.label')} hint={shown.started ? t('soloGames.flappy.hint') : t('soloGames.flappy.start')}>
      <GameCanvas width={FL_W} height={FL_H} canvasRef={canvas} onPress={() => update(flap)} />
    </Board>
  );
}

export default function Flappy(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
