// Snake on a canvas: arrow keys steer, the board keeps the focus.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board, GameCanvas } from '../shared/Board';
import { useInterval, useKeys, useReport } from '../shared/hooks';
import type { TieredGameProps } from '../shared/types';
import { KEY_DIRS, SNAKE_CELL_PX, SNAKE_SIZE, SNAKE_STEP_MS, newSnake, steer, stepSnake, type SnakeState } from './logic';

const PX = SNAKE_SIZE * SNAKE_CELL_PX;

function draw(canvas: HTMLCanvasElement | null, s: SnakeState) {
  const ctx = canvas?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = '#0b0f1c';
  ctx.fillRect(0, 0, PX, PX);
  if (s.apple) {
    ctx.fillStyle = '#ff4d6d';
    ctx.fillRect(s.apple.x * SNAKE_CELL_PX + 2, s.apple.y * SNAKE_CELL_PX + 2, SNAKE_CELL_PX - 4, SNAKE_CELL_PX - 4);
  }
  s.body.forEach((c, i) => {
    ctx.fillStyle = i === 0 ? '#7dffb3' : '#00c27a';
    ctx.fillRect(c.x * SNAKE_CELL_PX + 1, c.y * SNAKE_CELL_PX + 1, SNAKE_CELL_PX - 2, SNAKE_CELL_PX - 2);
  });
}

function SnakeRun({ onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newSnake(Math.random));
  const canvas = useRef<HTMLCanvasElement>(null);
  useInterval(() => setState((s) => stepSnake(s, Math.random)), SNAKE_STEP_MS, !state.over);
  useKeys((e) => {
    const dir = KEY_DIRS[e.key];
    if (!dir) return;
    e.preventDefault();
    setState((s) => steer(s, dir));
  }, !state.over);
  useEffect(() => draw(canvas.current, state), [state]);
  useReport(state.score, state.over ? { score: state.score, cleared: false } : null, onScore, onGameOver);
  const head = state.body[0];
  return (
    <Board
      game="snake"
      score={state.score}
      over={state.over}
      label={t('soloGames.snake.label')}
      hint={t('soloGames.snake.hint')}
      data={{ head: `${head.x},${head.y}`, dir: state.dir, apple: state.apple ? `${state.apple.x},${state.apple.y}` : '' }}
    >
      <GameCanvas width={PX} height={PX} canvasRef={canvas} />
    </Board>
  );
}

export default function Snake(props: TieredGameProps) {
  return <SnakeRun key={props.resetKey} {...props} />;
}
