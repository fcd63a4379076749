import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { placeApple, newSnake, steer, stepSnake, type Cell, type Dir, type SnakeState } from './logic';

const noApple = (s: SnakeState): SnakeState => ({ ...s, apple: { x: 0, y: 19 } });
const run = (s: SnakeState, n: number, dir?: Dir) => {
  let cur = dir ? steer(s, dir) : s;
  for (let i = 0; i < n; i++) cur = stepSnake(cur, seq(0));
  return cur;
};
const snake = (body: Cell[], dir: Dir, apple: Cell | null = { x: 0, y: 19 }): SnakeState => ({ body, dir, next: dir, apple, score: 0, over: false });

describe('snake', () => {
  it('starts three long at column 10, row 10, heading right, with an apple on a free cell', () => {
    const s = newSnake(seq(0));
    expect(s.body).toEqual([
      { x: 10, y: 10 },
      { x: 9, y: 10 },
      { x: 8, y: 10 },
    ]);
    expect(s.dir).toBe('right');
    // The first free cell in reading order for a draw of 0.
    expect(s.apple).toEqual({ x: 0, y: 0 });
  });

  it.each<[Dir, number]>([
    ['right', 10],
    ['up', 11],
    ['down', 10],
  ])('heading %s hits the wall on step %i', (dir, steps) => {
    const s = noApple(newSnake(seq(0.99)));
    expect(run(s, steps - 1, dir).over).toBe(false);
    expect(run(s, steps, dir).over).toBe(true);
  });

  it('ignores a reversal, also one asked through a quick turn within a step', () => {
    const s = newSnake(seq(0));
    expect(steer(s, 'left').next).toBe('right');
    const turned = steer(steer(s, 'up'), 'left');
    expect(turned.next).toBe('up');
    expect(stepSnake(turned, seq(0)).body[0]).toEqual({ x: 10, y: 9 });
  });

  it('grows by one and scores 10 on an apple, the new apple off the body', () => {
    const s = { ...newSnake(seq(0)), apple: { x: 11, y: 10 } };
    const ate = stepSnake(s, seq(0.5));
    expect(ate.score).toBe(10);
    expect(ate.body).toHaveLength(4);
    expect(ate.body.some((c) => c.x === ate.apple!.x && c.y === ate.apple!.y)).toBe(false);
    const moved = stepSnake(ate, seq(0.5));
    expect(moved.body).toHaveLength(4);
    expect(moved.score).toBe(10);
  });

  it.each<[string, Cell[], Dir, Dir, boolean]>([
    // Head at (5,5) heading left, the body curling below it: turning down
    // bites it.
    ['into its body', [{ x: 5, y: 5 }, { x: 6, y: 5 }, { x: 6, y: 6 }, { x: 5, y: 6 }, { x: 4, y: 6 }, { x: 4, y: 5 }], 'left', 'down', true],
    // A square of four: the head moves into the cell the tail leaves.
    ['into the cell the tail leaves', [{ x: 5, y: 5 }, { x: 5, y: 6 }, { x: 6, y: 6 }, { x: 6, y: 5 }], 'up', 'right', false],
  ])('moving %s: over %s', (_name, body, dir, turn, over) => {
    expect(stepSnake(steer(snake(body, dir), turn), seq(0)).over).toBe(over);
  });

  it('dies on its tail cell when the apple there makes it grow', () => {
    const body = [{ x: 5, y: 5 }, { x: 5, y: 6 }, { x: 6, y: 6 }, { x: 6, y: 5 }];
    expect(stepSnake(steer(snake(body, 'up', { x: 6, y: 5 }), 'right'), seq(0)).over).toBe(true);
  });

  it('places the apple only on free cells, none on a full board', () => {
    const all: Cell[] = [];
    for (let y = 0; y < 20; y++) for (let x = 0; x < 20; x++) all.push({ x, y });
    expect(placeApple(all.filter((c) => !(c.x === 7 && c.y === 3)), seq(0.99))).toEqual({ x: 7, y: 3 });
    expect(placeApple(all, seq(0))).toBeNull();
  });

  it('does nothing more once over', () => {
    const dead = run(noApple(newSnake(seq(0))), 10);
    expect(stepSnake(dead, seq(0))).toBe(dead);
    expect(steer(dead, 'up')).toBe(dead);
  });
});
