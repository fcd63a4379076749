import { describe, expect, it } from 'vitest';
import { clampBottomHalf, HOCKEY_TARGET, MALLET_R, mirror, moveMallet, newHockey, PUCK_R, stepHockey, stepsFor, STEP_MS, TABLE_H, TABLE_W, type HockeyState } from './airHockey';
import { BALL, extrapolateBall, newPong, PADDLE_H, PADDLE_W, PADDLE_X, PONG_H, PONG_TARGET, PONG_W, stepPong, type PongState } from './pong';

const half = () => 0.5;
const pong = (over: Partial<PongState>): PongState => ({ ...newPong(half), ...over });

describe('pong', () => {
  it('serves from the centre at 2.6 across with at most 1.75 up or down', () => {
    const s = newPong(() => 0);
    expect(s).toMatchObject({ bx: (PONG_W - BALL) / 2, by: (PONG_H - BALL) / 2, vx: -2.6, vy: -1.75, scores: [0, 0] });
    expect(newPong(() => 0.999).vx).toBe(2.6);
  });

  it('speeds the ball up by 0.15 on a paddle, at most 6, and bends it by the distance to the centre', () => {
    const top = 100;
    const hit = stepPong(pong({ bx: PADDLE_X + PADDLE_W + 1, by: top + PADDLE_H / 2 - BALL / 2 + 10, vx: -3, vy: 0, paddles: [top, 0] }));
    expect(hit.vx).toBeCloseTo(3.15);
    expect(hit.vy).toBeCloseTo(10 * 0.08);
    const fast = stepPong(pong({ bx: PONG_W - PADDLE_X - PADDLE_W - BALL - 1, by: 130, vx: 5.95, vy: 0, paddles: [0, 100] }));
    expect(fast.vx).toBe(-6);
  });

  it('reflects on the walls', () => {
    const s = stepPong(pong({ bx: 200, by: 1, vx: 2.6, vy: -3 }));
    expect(s.vy).toBe(3);
    expect(s.by).toBeGreaterThanOrEqual(0);
  });

  it.each([
    ['past the guest: the host scores, served towards the host', PONG_W + 1, 3, [1, 0], -2.6],
    ['past the host: the guest scores, served towards the guest', -BALL - 1, -3, [0, 1], 2.6],
  ] as const)('%s', (_, bx, vx, scores, serveVx) => {
    const s = stepPong(pong({ bx, by: 0, vx, vy: 0, paddles: [200, 200] }), half);
    expect(s.scores).toEqual(scores);
    expect(s.vx).toBe(serveVx);
    expect(s.bx).toBe((PONG_W - BALL) / 2);
  });

  it('ends at 13', () => {
    const s = stepPong(pong({ bx: PONG_W + 1, vx: 3, scores: [PONG_TARGET - 1, 4], paddles: [200, 200] }), half);
    expect(s).toMatchObject({ scores: [13, 4], over: true });
    expect(stepPong(s)).toBe(s);
  });

  it('carries the ball on for at most 120 ms', () => {
    const s = pong({ bx: 100, by: 100, vx: 3, vy: 0 });
    expect(extrapolateBall(s, 60).x).toBeCloseTo(100 + 3 * 3.6);
    expect(extrapolateBall(s, 5000).x).toBeCloseTo(100 + 3 * 7.2);
  });
});

const hockey = (over: Partial<HockeyState>): HockeyState => ({ ...newHockey(half), mallets: [{ x: 40, y: TABLE_H - 40 }, { x: 40, y: 40 }], ...over });

describe('air hockey', () => {
  it('runs whole steps of 1/60 s and keeps at most 200 ms of backlog', () => {
    expect(stepsFor(0, 40)).toEqual({ steps: 2, backlogMs: 40 - 2 * STEP_MS });
    expect(stepsFor(150, 1000).steps).toBe(12);
    expect(stepsFor(0, -5).steps).toBe(0);
  });

  it('moves the mallet 5 px per held key inside the own half', () => {
    const still = { up: false, down: false, left: false, right: false };
    expect(moveMallet({ x: 100, y: 400 }, { ...still, up: true, right: true })).toEqual({ x: 105, y: 395 });
    expect(moveMallet({ x: 100, y: TABLE_H / 2 + MALLET_R }, { ...still, up: true }).y).toBe(TABLE_H / 2 + MALLET_R);
    expect(clampBottomHalf({ x: -50, y: 9999 })).toEqual({ x: MALLET_R, y: TABLE_H - MALLET_R });
    expect(mirror({ x: 10, y: 20 })).toEqual({ x: TABLE_W - 10, y: TABLE_H - 20 });
  });

  it('slows the puck by 0.992 a step and bounces it on the side walls', () => {
    const s = stepHockey(hockey({ puck: { x: 200, y: 270 }, v: { x: 1, y: 0 } }));
    expect(s.v.x).toBeCloseTo(0.992);
    const wall = stepHockey(hockey({ puck: { x: TABLE_W - PUCK_R - 0.5, y: 270 }, v: { x: 4, y: 0 } }));
    expect(wall.v.x).toBeLessThan(0);
  });

  it.each([
    ['inside the mouth at the top: a goal for the host, served towards the host', 180, 1, [1, 0], true],
    ['inside the mouth at the bottom: a goal for the guest, served towards the guest', 180, TABLE_H - 1, [0, 1], false],
    ['outside the mouth: a bounce', 100, 1, [0, 0], null],
  ] as const)('crossing an end line %s', (_, x, y, scores, towardsHost) => {
    const v = { x: 0, y: y < TABLE_H / 2 ? -5 : 5 };
    const s = stepHockey(hockey({ puck: { x, y }, v }), half);
    expect(s.scores).toEqual(scores);
    if (towardsHost === null) expect(Math.sign(s.v.y)).toBe(-Math.sign(v.y));
    else {
      expect(s.puck).toEqual({ x: TABLE_W / 2, y: TABLE_H / 2 });
      expect(s.v.y).toBe(towardsHost ? 2.5 : -2.5);
    }
  });

  it('ends at 7', () => {
    const s = stepHockey(hockey({ puck: { x: 180, y: 1 }, v: { x: 0, y: -5 }, scores: [HOCKEY_TARGET - 1, 2] }), half);
    expect(s).toMatchObject({ scores: [7, 2], over: true });
  });

  it('pushes the puck out of a mallet, sends it back along the normal with 1.3 more, at most 12', () => {
    const m = { x: 180, y: 400 };
    const s = stepHockey(hockey({ mallets: [m, { x: 40, y: 40 }], puck: { x: 180, y: 400 - MALLET_R - PUCK_R + 5 }, v: { x: 0, y: 3 } }));
    expect(s.puck.y).toBeCloseTo(400 - MALLET_R - PUCK_R);
    expect(s.v.y).toBeCloseTo(-(3 * 0.992) - 1.3);
    const hard = stepHockey(hockey({ mallets: [m, { x: 40, y: 40 }], puck: { x: 180, y: 400 - MALLET_R - PUCK_R + 5 }, v: { x: 0, y: 14 } }));
    expect(Math.hypot(hard.v.x, hard.v.y)).toBeCloseTo(12);
  });
});
