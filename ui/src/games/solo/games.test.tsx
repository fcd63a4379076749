import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SOLO_GAMES } from './registry';
import Breakout from './breakout/Breakout';
import Flappy from './flappy/Flappy';
import PongSolo from './pong/PongSolo';
import Memory from './memory/Memory';
import Minesweeper from './minesweeper/Minesweeper';
import Snake from './snake/Snake';
import Solitaire from './solitaire/Solitaire';
import Sudoku from './sudoku/Sudoku';
import Tetris from './tetris/Tetris';
import Game2048 from './g2048/Game2048';
import { SOLVED } from './sudoku/logic';
import { newMemory } from './memory/logic';

const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k })));
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const props = () => ({ resetKey: 1, onScore: vi.fn(), onGameOver: vi.fn() });

beforeEach(() => {
  vi.useFakeTimers();
  // No drawing in the test page.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('solo games', () => {
  it.each(['snake', 'tetris', '2048', 'sudoku', 'minesweeper', 'solitaire', 'memory', 'pong-solo', 'breakout', 'flappy'])('%s loads by its id and shows its board with the focus', async (id) => {
    vi.useRealTimers();
    const Game = await SOLO_GAMES[id]();
    render(<Game {...props()} />);
    const board = screen.getByTestId(`solo-game-${id}`);
    expect(board.getAttribute('data-over')).toBe('false');
    expect(document.activeElement).toBe(board);
  });

  it('snake left alone hits the wall on its tenth step, ends once with 0, and stops its timer', () => {
    // The apple lands on a random free cell: in the board's corner it is off
    // the snake's way (on its row it would be eaten and score 10).
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const p = props();
    const { unmount } = render(<Snake {...p} />);
    wait(110 * 9);
    expect(p.onGameOver).not.toHaveBeenCalled();
    expect(screen.getByTestId('solo-game-snake').getAttribute('data-head')).toBe('19,10');
    wait(110);
    expect(p.onGameOver).toHaveBeenCalledExactlyOnceWith(0, false);
    expect(vi.getTimerCount()).toBe(0);
    wait(2000);
    expect(p.onGameOver).toHaveBeenCalledTimes(1);
    unmount();
  });

  it('snake turns on the arrow keys, restarts on a new reset key and leaves no timer behind', () => {
    const p = props();
    const { rerender, unmount } = render(<Snake {...p} />);
    key('ArrowUp');
    wait(110);
    const board = () => screen.getByTestId('solo-game-snake');
    expect(board().getAttribute('data-head')).toBe('10,9');
    // Reversing is ignored.
    key('ArrowDown');
    wait(110);
    expect(board().getAttribute('data-head')).toBe('10,8');
    rerender(<Snake {...p} resetKey={2} />);
    expect(board().getAttribute('data-head')).toBe('10,10');
    expect(board().getAttribute('data-dir')).toBe('right');
    // Only the new run's step timer is left.
    wait(0);
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('snake scores by steering to the apple the board shows', () => {
    const p = props();
    render(<Snake {...p} />);
    const board = screen.getByTestId('solo-game-snake');
    const [ax, ay] = board.getAttribute('data-apple')!.split(',').map(Number);
    // Go up or down to the apple's row first, then across. A reversal is
    // ignored by the game, so where the way on is straight back the snake
    // turns aside first (towards the apple's column, or away from the wall).
    const opposite: Record<string, string> = { up: 'down', down: 'up', left: 'right', right: 'left' };
    const arrow: Record<string, string> = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
    let guard = 0;
    while (Number(board.getAttribute('data-score')) === 0 && board.getAttribute('data-over') === 'false' && guard++ < 60) {
      const [hx, hy] = board.getAttribute('data-head')!.split(',').map(Number);
      const dir = board.getAttribute('data-dir')!;
      const want = hy !== ay ? (ay < hy ? 'up' : 'down') : hx !== ax ? (ax < hx ? 'left' : 'right') : dir;
      let aside = hy > 0 ? 'up' : 'down';
      if (hy !== ay) aside = ax < hx || (ax === hx && hx > 0) ? 'left' : 'right';
      key(arrow[want === opposite[dir] ? aside : want]);
      wait(110);
    }
    expect(board.getAttribute('data-score')).toBe('10');
    expect(p.onScore).toHaveBeenLastCalledWith(10);
  });

  it('tetris ends when pieces dropped in the middle reach the top', () => {
    const p = props();
    render(<Tetris {...p} />);
    for (let i = 0; i < 40 && !p.onGameOver.mock.calls.length; i++) key(' ');
    expect(p.onGameOver).toHaveBeenCalledExactlyOnceWith(0, false);
  });

  it('2048 slides on the arrow keys, a move that changes nothing adding no tile', () => {
    // Every draw 0: two 4s in the first cells, each new tile a 4 in the first empty cell.
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const p = props();
    const { container } = render(<Game2048 {...p} />);
    const values = () => [...container.querySelectorAll<HTMLElement>('.qzn-2048-tile')].map((t) => Number(t.dataset.value));
    expect(values().slice(0, 4)).toEqual([4, 4, 0, 0]);
    key('ArrowLeft');
    expect(values().slice(0, 4)).toEqual([8, 4, 0, 0]);
    expect(p.onScore).toHaveBeenLastCalledWith(8);
    key('ArrowUp');
    expect(values().filter(Boolean)).toHaveLength(2);
  });

  it('sudoku shows a wrong digit in red, counts nothing for it and erases it with ✕', () => {
    const p = props();
    const { container } = render(<Sudoku {...p} />);
    const cell = container.querySelector<HTMLButtonElement>('.qzn-sudoku-cell:not(.given)')!;
    const i = Number(cell.dataset.cell);
    fireEvent.click(cell);
    const pad = (d: number) => container.querySelectorAll<HTMLButtonElement>('.qzn-sudoku-pad button')[d - 1];
    fireEvent.click(pad((SOLVED[i] % 9) + 1));
    expect(cell.classList.contains('wrong')).toBe(true);
    expect(p.onScore).toHaveBeenLastCalledWith(0);
    fireEvent.click(screen.getByRole('button', { name: 'soloGames.sudoku.erase' }));
    expect(cell.textContent).toBe('');
    fireEvent.click(pad(SOLVED[i]));
    expect(cell.classList.contains('wrong')).toBe(false);
    expect(p.onScore).toHaveBeenLastCalledWith(15);
  });

  it('minesweeper flags on a right click', () => {
    const { container } = render(<Minesweeper {...props()} />);
    const cell = container.querySelector<HTMLButtonElement>('.qzn-mines-cell')!;
    fireEvent.contextMenu(cell);
    expect(cell.textContent).toBe('🚩');
    fireEvent.click(cell);
    expect(cell.classList.contains('open')).toBe(false);
  });

  it('solitaire draws from the stock onto the waste', () => {
    render(<Solitaire {...props()} />);
    expect(screen.queryByTestId('solitaire-waste')).toBeNull();
    fireEvent.click(screen.getByTestId('solitaire-stock'));
    expect(screen.getByTestId('solitaire-waste').textContent).not.toBe('');
  });

  it('memory turns two different cards back after 800 ms and keeps a pair, each move costing 15', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const layout = newMemory(1, () => 0).cards;
    const p = props();
    const { container } = render(<Memory {...p} />);
    const cards = [...container.querySelectorAll<HTMLButtonElement>('.qzn-memory-card')];
    const other = layout.findIndex((sym) => sym !== layout[0]);
    const twin = layout.indexOf(layout[0], 1);
    fireEvent.click(cards[0]);
    fireEvent.click(cards[other]);
    // A third card waits for the pair shown to turn back.
    fireEvent.click(cards[twin]);
    expect(cards[twin].classList.contains('up')).toBe(false);
    wait(799);
    expect(cards[other].classList.contains('up')).toBe(true);
    wait(1);
    expect(cards[other].classList.contains('up')).toBe(false);
    expect(p.onScore).toHaveBeenLastCalledWith(1985);
    fireEvent.click(cards[0]);
    fireEvent.click(cards[twin]);
    wait(400);
    expect(cards[0].classList.contains('found')).toBe(true);
    expect(cards[twin].classList.contains('found')).toBe(true);
    expect(p.onScore).toHaveBeenLastCalledWith(1970);
    // The other pairs at once: the run ends, clearing the tier.
    for (const sym of new Set(layout.filter((k) => k !== layout[0]))) {
      const [x, y] = layout.flatMap((k, i) => (k === sym ? [i] : []));
      fireEvent.click(cards[x]);
      fireEvent.click(cards[y]);
      wait(400);
    }
    expect(p.onGameOver).toHaveBeenCalledExactlyOnceWith(2000 - 15 * 7, true);
  });

  it('flappy waits for a flap, then falls to the ground and ends once', () => {
    const p = props();
    render(<Flappy {...p} />);
    wait(3000);
    expect(p.onGameOver).not.toHaveBeenCalled();
    key(' ');
    wait(3000);
    expect(p.onGameOver).toHaveBeenCalledExactlyOnceWith(0, false);
  });

  it.each<[string, typeof Breakout]>([
    ['breakout', Breakout],
    ['pong-solo', PongSolo],
  ])('%s without a pointer ends once, the tier not cleared, and stops its loop', (id, Game) => {
    const p = props();
    render(<Game {...p} />);
    for (let i = 0; i < 120 && !p.onGameOver.mock.calls.length; i++) wait(1000);
    expect(p.onGameOver).toHaveBeenCalledTimes(1);
    const [score, cleared] = p.onGameOver.mock.calls[0];
    expect(cleared).toBe(false);
    expect(screen.getByTestId(`solo-game-${id}`).getAttribute('data-score')).toBe(String(score));
    wait(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
