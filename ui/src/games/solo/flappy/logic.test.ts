import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { BIRD_X, FL_H, FL_W, GAP_TOP_MAX, GAP_TOP_MIN, PIPE_GAP, PIPE_W, flap, hitsPipe, newFlappy, stepFlappy, type FlappyState } from './logic';

const flying = (over: Partial<FlappyState>): FlappyState => ({ ...newFlappy(), started: true, steps: 1, ...over });

describe('flappy', () => {
  it('waits for the first flap, then falls by gravity', () => {
    const s = newFlappy();
    expect(stepFlappy(s, seq(0))).toBe(s);
    const up = stepFlappy(flap(s), seq(0));
    expect(up.vy).toBeCloseTo(-7.05);
    expect(up.y).toBeCloseTo(FL_H / 2 - 7.05);
    expect(stepFlappy(up, seq(0)).vy).toBeCloseTo(-6.6);
  });

  it('brings a pipe at the right edge every 200 steps, its gap top from 80 to 235', () => {
    expect([GAP_TOP_MIN, GAP_TOP_MAX]).toEqual([80, 235]);
    let s = stepFlappy(flap(newFlappy()), seq(0));
    expect(s.pipes).toEqual([{ x: FL_W, gapTop: 80, passed: false }]);
    // The bird held level in the first gap.
    const hold = (st: FlappyState) => stepFlappy({ ...st, y: 160, vy: -0.45 }, seq(1));
    for (let i = 1; i <= 100; i++) s = hold(s);
    expect(s.pipes).toHaveLength(1);
    expect(s.pipes[0].x).toBeCloseTo(FL_W - 100 * 2.4);
    // The first pipe is off screen before the second comes.
    for (let i = 101; i < 200; i++) s = hold(s);
    expect(s.pipes).toEqual([]);
    s = hold(s);
    expect(s.over).toBe(false);
    expect(s.pipes).toEqual([{ x: FL_W, gapTop: 235, passed: false }]);
    expect(s.score).toBe(1);
  });

  it('scores a pipe once passed and drops it once off screen', () => {
    const pipe = { x: BIRD_X - PIPE_W + 1, gapTop: 160, passed: false };
    const s = stepFlappy(flying({ y: 240, pipes: [pipe] }), seq(0.5));
    expect(s.score).toBe(1);
    expect(stepFlappy({ ...s, vy: -0.45 }, seq(0.5)).score).toBe(1);
    const gone = stepFlappy(flying({ y: 240, pipes: [{ x: -PIPE_W + 1, gapTop: 160, passed: true }] }), seq(0.5));
    expect(gone.pipes).toEqual([]);
  });

  it.each<[string, Partial<FlappyState>, boolean]>([
    ['touching the top', { y: 14, vy: -3 }, true],
    ['touching the bottom', { y: FL_H - 14, vy: 3 }, true],
    ['in the open', { y: 240, vy: 0 }, false],
    ['into a pipe above the gap', { y: 150, vy: 0, pipes: [{ x: BIRD_X - 10, gapTop: 160, passed: false }] }, true],
    ['through the gap', { y: 240, vy: -0.45, pipes: [{ x: BIRD_X - 10, gapTop: 160, passed: false }] }, false],
  ])('%s ends the run: %s', (_name, at, over) => {
    expect(stepFlappy(flying(at), seq(0.5)).over).toBe(over);
  });

  it('tells the pipe edges from the gap by the bird radius', () => {
    const p = { x: BIRD_X + 12, gapTop: 100, passed: false };
    expect(hitsPipe(50, p)).toBe(false);
    expect(hitsPipe(50, { ...p, x: BIRD_X + 11 })).toBe(true);
    expect(hitsPipe(100 + PIPE_GAP - 12, { ...p, x: BIRD_X - 20 })).toBe(false);
    expect(hitsPipe(100 + PIPE_GAP - 11, { ...p, x: BIRD_X - 20 })).toBe(true);
  });
});
