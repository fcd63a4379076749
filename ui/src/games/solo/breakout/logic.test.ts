import { describe, expect, it } from 'vitest';
import { BO_H, BRICK_H, BRICK_TOP, BRICK_W, PADDLE_Y, ballSpeed, newBreakout, paddleWidth, stepBreakout, type BreakoutState } from './logic';

const base = (over: Partial<BreakoutState>, tier = 1): BreakoutState => ({ ...newBreakout(tier), ...over });

describe('breakout', () => {
  it('lays 5 rows of 10 bricks, 44 × 16 with 4 px gaps, from 30 px down', () => {
    const { bricks } = newBreakout(1);
    expect(bricks).toHaveLength(50);
    expect(bricks[0].y).toBe(BRICK_TOP);
    expect(bricks[1].x - bricks[0].x).toBe(48);
    expect(bricks[10].y - bricks[0].y).toBe(20);
    expect(bricks[9].x + BRICK_W - bricks[0].x).toBe(476);
  });

  it.each<[number, number, number]>([
    [1, 80, 2],
    [2, 72, 2.35],
    [5, 48, 3.4],
    [6, 44, 3.75],
    [8, 44, 4.2],
    [12, 44, 4.2],
  ])('tier %i: paddle %i wide, ball at %f on each axis', (tier, w, v) => {
    expect(paddleWidth(tier)).toBe(w);
    expect(ballSpeed(tier)).toBeCloseTo(v);
    const s = newBreakout(tier);
    expect(s).toMatchObject({ x: 240, y: BO_H - 40 });
    expect(s.vx).toBeCloseTo(v);
    expect(s.vy).toBeCloseTo(-v);
  });

  it.each<[string, Partial<BreakoutState>, 'vx' | 'vy', number]>([
    ['the left side', { x: 4, y: 200, vx: -2, vy: 2 }, 'vx', 1],
    ['the right side', { x: 476, y: 200, vx: 2, vy: 2 }, 'vx', -1],
    ['the top', { x: 10, y: 4, vx: 2, vy: -2, bricks: [] }, 'vy', 1],
  ])('bounces off %s', (_name, at, axis, sign) => {
    expect(Math.sign(stepBreakout(base(at), null, 1)[axis])).toBe(sign);
  });

  it('sends the ball up off the paddle, adding 0.05 × its offset from the centre', () => {
    const s = base({ x: 260, y: PADDLE_Y - 6, vx: 0, vy: 2, paddle: 240 });
    const next = stepBreakout(s, null, 1);
    expect(next.vy).toBe(-2);
    expect(next.vx).toBeCloseTo(1);
  });

  it('removes one brick per step, reverses the ball and scores 10', () => {
    const s = newBreakout(1);
    // Between two bricks of the bottom row, touching both.
    const left = s.bricks[40];
    const at = base({ x: left.x + BRICK_W + 2, y: left.y + BRICK_H + 4, vx: 0, vy: -2 });
    const next = stepBreakout(at, null, 1);
    expect(next.bricks.filter((b) => !b.alive)).toHaveLength(1);
    expect(next.vy).toBe(2);
    expect(next.score).toBe(10);
  });

  it.each<[string, Partial<BreakoutState>, BreakoutState['status']]>([
    ['below the bottom it is lost', { x: 20, y: BO_H + 4, vx: 0, vy: 3 }, 'lost'],
    ['on the last brick the tier is cleared', { x: 0, y: 0, vx: 0, vy: 0 }, 'cleared'],
  ])('%s', (_name, at, status) => {
    const s = base(at);
    const bricks = s.bricks.map((b, i) => ({ ...b, alive: i === 0 }));
    const last = status === 'cleared' ? { ...s, bricks, x: bricks[0].x + 10, y: bricks[0].y + BRICK_H + 4, vy: -2 } : s;
    expect(stepBreakout(last, null, 1).status).toBe(status);
  });

  it('eases the paddle 30 % toward the pointer, within the field', () => {
    expect(stepBreakout(base({ paddle: 240 }), 340, 1).paddle).toBeCloseTo(270);
    expect(stepBreakout(base({ paddle: 45 }), -500, 1).paddle).toBe(40);
  });
});
