import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { CPU_X, PADDLE_H, PADDLE_W, PLAYER_X, PONG_W, cpuSpeed, newPong, serveSpeed, stepPong, type PongState } from './logic';

const base = (over: Partial<PongState>): PongState => ({ ...newPong(1), ...over });

describe('pong against the computer', () => {
  it.each<[number, number, number]>([
    [1, 2.6, 3],
    [2, 3.0, 3.7],
    [4, 3.8, 5.1],
  ])('tier %i: serve at %f toward the computer, computer paddle at %f', (tier, vx, cpu) => {
    expect(newPong(tier)).toMatchObject({ x: 240, y: 160, vy: 1.5 });
    expect(newPong(tier).vx).toBeCloseTo(vx);
    expect(serveSpeed(tier)).toBeCloseTo(vx);
    expect(cpuSpeed(tier)).toBeCloseTo(cpu);
  });

  it.each<[string, Partial<PongState>, number]>([
    ['the top', { y: 5, vy: -3 }, 1],
    ['the bottom', { y: 315, vy: 3 }, -1],
  ])('bounces off %s', (_name, at, sign) => {
    expect(Math.sign(stepPong(base(at), null, 1, seq(0)).vy)).toBe(sign);
  });

  it('sends the ball back off the player paddle, faster and angled by where it hit', () => {
    // The ball 10 px under the paddle's centre, reaching it this step.
    const s = base({ x: PLAYER_X + PADDLE_W + 6, y: 170, vx: -3, vy: 0, player: 160 - PADDLE_H / 2 });
    const next = stepPong(s, null, 1, seq(0));
    expect(next.vx).toBeCloseTo(3.15);
    expect(next.vy).toBeCloseTo(0.08 * 10);
  });

  it('caps the horizontal speed at 6 off the computer paddle', () => {
    const s = base({ x: CPU_X - 6, y: 160, vx: 5.95, vy: 0, cpu: 160 - PADDLE_H / 2 });
    expect(stepPong(s, null, 1, seq(0)).vx).toBe(-6);
  });

  it.each<[string, Partial<PongState>, Partial<PongState>, number]>([
    ['a point for the computer serves toward the computer', { x: 2, vx: -4, y: 20, player: 200 }, { cpuPoints: 1, playerPoints: 0 }, 1],
    ['a point for the player serves toward the player', { x: PONG_W - 2, vx: 4, y: 20, cpu: 200 }, { cpuPoints: 0, playerPoints: 1 }, -1],
  ])('%s', (_name, at, points, dir) => {
    // A draw of 0 gives a vertical speed of −1.75, of 1 almost 1.75.
    const next = stepPong(base(at), null, 1, seq(0));
    expect(next).toMatchObject({ ...points, x: 240, y: 160, over: false });
    expect(next.vx).toBeCloseTo(dir * 2.6);
    expect(next.vy).toBeCloseTo(-1.75);
  });

  it('ends at 13 points', () => {
    const next = stepPong(base({ x: PONG_W - 2, vx: 4, y: 20, cpu: 200, playerPoints: 12 }), null, 1, seq(0));
    expect(next).toMatchObject({ playerPoints: 13, over: true });
    expect(stepPong(next, 0, 1, seq(0))).toBe(next);
  });

  it('eases the player paddle a quarter of the way to the pointer', () => {
    const s = base({ player: 100 });
    // Pointer at 232: the paddle's top aims at 200.
    expect(stepPong(s, 232, 1, seq(0)).player).toBeCloseTo(125);
    expect(stepPong(s, null, 1, seq(0)).player).toBe(100);
  });

  it('moves the computer paddle toward the ball only when more than 4 px away', () => {
    expect(stepPong(base({ y: 100, vy: 0, cpu: 128 }), null, 1, seq(0)).cpu).toBeCloseTo(125);
    expect(stepPong(base({ y: 163, vy: 0, cpu: 128 }), null, 1, seq(0)).cpu).toBe(128);
    expect(stepPong(base({ y: 300, vy: 0, cpu: 128 }), null, 3, seq(0)).cpu).toBeCloseTo(132.4);
  });
});
