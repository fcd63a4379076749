// Tetris on a canvas: arrows move and turn, space drops to the floor.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board, GameCanvas } from '../shared/Board';
import { useInterval, useKeys, useReport } from '../shared/hooks';
import type { TieredGameProps } from '../shared/types';
import { GRAVITY_MS, KEY_ACTIONS, TETRIS_CELL_PX, TETRIS_COLS, TETRIS_ROWS, act, newTetris, type Kind, type TetrisState } from './logic';

const W = TETRIS_COLS * TETRIS_CELL_PX;
const H = TETRIS_ROWS * TETRIS_CELL_PX;
const COLOURS: Record<Kind, string> = { I: '#3ee6ff', O: '#ffd23e', T: '#b36bff', S: '#4dff88', Z: '#ff4d6d', J: '#4d7bff', L: '#ff9f3e' };

function draw(canvas: HTMLCanvasElement | null, s: TetrisState) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b0f1c';
  ctx.fillRect(0, 0, W, H);
  const cell = (x: number, y: number, kind: Kind) => {
    ctx.fillStyle = COLOURS[kind];
    ctx.fillRect(x * TETRIS_CELL_PX + 1, y * TETRIS_CELL_PX + 1, TETRIS_CELL_PX - 2, TETRIS_CELL_PX - 2);
  };
  s.well.forEach((row, y) => row.forEach((k, x) => k && cell(x, y, k)));
  const p = s.piece;
  if (p) p.shape.forEach((line, r) => line.forEach((v, c) => v && cell(p.col + c, p.row + r, p.kind)));
}

function TetrisRun({ onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newTetris(Math.random));
  const canvas = useRef<HTMLCanvasElement>(null);
  useInterval(() => setState((s) => act(s, 'gravity', Math.random)), GRAVITY_MS, !state.over);
  useKeys((e) => {
    const action = KEY_ACTIONS[e.key];
    if (!action) return;
    e.preventDefault();
    setState((s) => act(s, action, Math.random));
  }, !state.over);
  useEffect(() => draw(canvas.current, state), [state]);
  useReport(state.score, state.over ? { score: state.score, cleared: false } : null, onScore, onGameOver);
  return (
    <Board game="tetris" score={state.score} over={state.over} label={t('soloGames.tetris.label')} hint={t('soloGames.tetris.hint', { lines: state.lines })}>
      <GameCanvas width={W} height={H} canvasRef={canvas} />
    </Board>
  );
}

export default function Tetris(props: TieredGameProps) {
  return <TetrisRun key={props.resetKey} {...props} />;
}
