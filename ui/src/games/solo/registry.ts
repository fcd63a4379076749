// The solo games by catalogue id, each loaded on first use.
import type { Lazy, SoloGameProps } from '../contracts';

export const SOLO_GAMES: Record<string, Lazy<SoloGameProps>> = {
  snake: () => import('./snake/Snake').then((m) => m.default),
  tetris: () => import('./tetris/Tetris').then((m) => m.default),
  '2048': () => import('./g2048/Game2048').then((m) => m.default),
  sudoku: () => import('./sudoku/Sudoku').then((m) => m.default),
  minesweeper: () => import('./minesweeper/Minesweeper').then((m) => m.default),
  solitaire: () => import('./solitaire/Solitaire').then((m) => m.default),
  memory: () => import('./memory/Memory').then((m) => m.default),
  'pong-solo': () => import('./pong/PongSolo').then((m) => m.default),
  breakout: () => import('./breakout/Breakout').then((m) => m.default),
  flappy: () => import('./flappy/Flappy').then((m) => m.default),
};
