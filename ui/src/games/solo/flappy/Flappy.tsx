// Flappy on a canvas: space, the up arrow or a click flaps.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAutoFocus, useFixedStep, useKeys, useReport } from '../shared/hooks';
import type { TieredGameProps } from '../shared/types';
import { BIRD_R, BIRD_X, FL_H, FL_W, PIPE_GAP, PIPE_W, flap, newFlappy, stepFlappy, type FlappyState } from './logic';
import '../solo.css';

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
  const game = useRef<FlappyState>(newFlappy());
  const canvas = useRef<HTMLCanvasElement>(null);
  const board = useAutoFocus<HTMLDivElement>();
  const [shown, setShown] = useState({ score: 0, over: false, started: false });
  const doFlap = () => {
    game.current = flap(game.current);
    if (!shown.started) setShown((v) => ({ ...v, started: true }));
  };
  useKeys((e) => {
    if (e.key !== ' ' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    doFlap();
  }, !shown.over);
  useFixedStep(
    () => {
      const s = stepFlappy(game.current, Math.random);
      game.current = s;
      if (s.score !== shown.score || s.over !== shown.over) setShown({ score: s.score, over: s.over, started: true });
    },
    () => paint(canvas.current, game.current),
    !shown.over,
  );
  useReport(shown.score, shown.over ? { score: shown.score, cleared: false } : null, onScore, onGameOver);
  return (
    <div ref={board} className="qzn-solo-board" tabIndex={0} data-testid="solo-game-flappy" data-score={shown.score} data-over={shown.over ? 'true' : 'false'} aria-label={t('soloGames.flappy.label')}>
      <canvas ref={canvas} width={FL_W} height={FL_H} className="qzn-solo-canvas" onPointerDown={() => !shown.over && doFlap()} />
      <p className="qzn-solo-hint">{shown.started ? t('soloGames.flappy.hint') : t('soloGames.flappy.start')}</p>
    </div>
  );
}

export default function Flappy(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
