// Air hockey over the relay: a 360 × 540 table computed by the host in fixed
// steps of 1/60 s. In the host's coordinates its mallet plays the bottom half
// and the guest's the top half.
export const TABLE_W = 360;
export const TABLE_H = 540;
export const MALLET_R = 26;
export const PUCK_R = 14;
export const GOAL_HALF = 60;
export const STEP_MS = 1000 / 60;
export const MAX_BACKLOG_MS = 200;
export const HOCKEY_TARGET = 7;
const KEY_SPEED = 5;
const FRICTION = 0.992;
const KICK = 1.3;
const MAX_SPEED = 12;

export interface Vec { x: number; y: number }
export interface HockeyState {
  puck: Vec;
  v: Vec;
  /** [host (bottom), guest (top)] */
  mallets: [Vec, Vec];
  scores: [number, number];
  over: boolean;
}

/** The puck in the centre moving towards `towards` (0 the host's bottom end, 1 the guest's top end). */
export function serveHockey(s: HockeyState, towards: 0 | 1, rand: () => number = Math.random): HockeyState {
  const vy = (2 + rand()) * (towards === 0 ? 1 : -1);
  return { ...s, puck: { x: TABLE_W / 2, y: TABLE_H / 2 }, v: { x: (rand() * 2 - 1), y: vy } };
}

export function newHockey(rand: () => number = Math.random): HockeyState {
  const s: HockeyState = {
    puck: { x: TABLE_W / 2, y: TABLE_H / 2 }, v: { x: 0, y: 0 },
    mallets: [{ x: TABLE_W / 2, y: TABLE_H - 80 }, { x: TABLE_W / 2, y: 80 }],
    scores: [0, 0], over: false,
  };
  return serveHockey(s, rand() < 0.5 ? 0 : 1, rand);
}

export interface HeldKeys { up: boolean; down: boolean; left: boolean; right: boolean }

/** A bottom-half mallet moved one step by the held keys. */
export function moveMallet(m: Vec, keys: HeldKeys): Vec {
  const x = m.x + ((keys.right ? 1 : 0) - (keys.left ? 1 : 0)) * KEY_SPEED;
  const y = m.y + ((keys.down ? 1 : 0) - (keys.up ? 1 : 0)) * KEY_SPEED;
  return clampBottomHalf({ x, y });
}

export const clampBottomHalf = (m: Vec): Vec => ({
  x: Math.max(MALLET_R, Math.min(TABLE_W - MALLET_R, m.x)),
  y: Math.max(TABLE_H / 2 + MALLET_R, Math.min(TABLE_H - MALLET_R, m.y)),
});
export const mirror = (m: Vec): Vec => ({ x: TABLE_W - m.x, y: TABLE_H - m.y });

function collide(puck: Vec, v: Vec, m: Vec): { puck: Vec; v: Vec } {
  const dx = puck.x - m.x;
  const dy = puck.y - m.y;
  const dist = Math.hypot(dx, dy);
  const reach = MALLET_R + PUCK_R;
  if (dist >= reach) return { puck, v };
  const nx = dist > 0 ? dx / dist : 0;
  const ny = dist > 0 ? dy / dist : -1;
  const out = { x: m.x + nx * reach, y: m.y + ny * reach };
  const along = v.x * nx + v.y * ny;
  let vx = v.x;
  let vy = v.y;
  if (along < 0) {
    vx -= 2 * along * nx;
    vy -= 2 * along * ny;
  }
  vx += KICK * nx;
  vy += KICK * ny;
  const speed = Math.hypot(vx, vy);
  if (speed > MAX_SPEED) {
    vx *= MAX_SPEED / speed;
    vy *= MAX_SPEED / speed;
  }
  return { puck: out, v: { x: vx, y: vy } };
}

/** One fixed step of the host's table with both mallets where they stand. */
export function stepHockey(s: HockeyState, rand: () => number = Math.random): HockeyState {
  if (s.over) return s;
  let v = { x: s.v.x * FRICTION, y: s.v.y * FRICTION };
  let puck: Vec = { x: s.puck.x + v.x, y: s.puck.y + v.y };
  if (puck.x < PUCK_R) {
    puck.x = PUCK_R;
    v.x = Math.abs(v.x);
  } else if (puck.x > TABLE_W - PUCK_R) {
    puck.x = TABLE_W - PUCK_R;
    v.x = -Math.abs(v.x);
  }
  const inMouth = Math.abs(puck.x - TABLE_W / 2) < GOAL_HALF;
  if (inMouth && (puck.y < 0 || puck.y > TABLE_H)) {
    // Past the guest's end (top) the host scores; the serve goes towards the scorer.
    const scorer = puck.y < 0 ? 0 : 1;
    const scores: [number, number] = [s.scores[0], s.scores[1]];
    scores[scorer]++;
    return serveHockey({ ...s, scores, over: scores[scorer] >= HOCKEY_TARGET }, scorer, rand);
  }
  if (!inMouth && puck.y < PUCK_R) {
    puck.y = PUCK_R;
    v.y = Math.abs(v.y);
  } else if (!inMouth && puck.y > TABLE_H - PUCK_R) {
    puck.y = TABLE_H - PUCK_R;
    v.y = -Math.abs(v.y);
  }
  for (const m of s.mallets) ({ puck, v } = collide(puck, v, m));
  return { ...s, puck, v };
}

/** How many fixed steps a frame runs after `elapsedMs`, keeping the remainder; backlog capped at 200 ms. */
export function stepsFor(backlogMs: number, elapsedMs: number): { steps: number; backlogMs: number } {
  const total = Math.min(MAX_BACKLOG_MS, backlogMs + Math.max(0, elapsedMs));
  const steps = Math.floor(total / STEP_MS);
  return { steps, backlogMs: total - steps * STEP_MS };
}
