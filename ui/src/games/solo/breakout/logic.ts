// Breakout: 5 rows of 10 bricks, +10 each; the ball lost below ends the run.
export const BO_W = 480;
export const BO_H = 360;
export const BRICK_ROWS = 5;
export const BRICK_COLS = 10;
export const BRICK_W = 44;
export const BRICK_H = 16;
export const BRICK_GAP = 4;
export const BRICK_TOP = 30;
/** The wall's left edge, centring it. */
export const BRICK_LEFT = (BO_W - (BRICK_COLS * BRICK_W + (BRICK_COLS - 1) * BRICK_GAP)) / 2;
export const PADDLE_H = 10;
export const PADDLE_Y = BO_H - 20;
export const BALL_R = 5;
export const BRICK_POINTS = 10;
export const PADDLE_EASE = 0.3;

export const paddleWidth = (tier: number): number => Math.max(44, 80 - 8 * (tier - 1));
export const ballSpeed = (tier: number): number => Math.min(4.2, 2 + 0.35 * (tier - 1));

export interface Brick {
  x: number;
  y: number;
  alive: boolean;
}
export interface BreakoutState {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** The paddle's centre. */
  paddle: number;
  bricks: Brick[];
  score: number;
  status: 'playing' | 'lost' | 'cleared';
}

export function newBreakout(tier: number): BreakoutState {
  const bricks: Brick[] = [];
  for (let r = 0; r < BRICK_ROWS; r++)
    for (let c = 0; c < BRICK_COLS; c++) bricks.push({ x: BRICK_LEFT + c * (BRICK_W + BRICK_GAP), y: BRICK_TOP + r * (BRICK_H + BRICK_GAP), alive: true });
  const v = ballSpeed(tier);
  return { x: BO_W / 2, y: BO_H - 40, vx: v, vy: -v, paddle: BO_W / 2, bricks, score: 0, status: 'playing' };
}

const hitsRect = (x: number, y: number, rx: number, ry: number, rw: number, rh: number) => x + BALL_R >= rx && x - BALL_R <= rx + rw && y + BALL_R >= ry && y - BALL_R <= ry + rh;

/** One step; `pointerX` is the pointer's x, or null when unknown. */
export function stepBreakout(s: BreakoutState, pointerX: number | null, tier: number): BreakoutState {
  if (s.status !== 'playing') return s;
  const w = paddleWidth(tier);
  let paddle = s.paddle;
  if (pointerX !== null) paddle = Math.max(w / 2, Math.min(BO_W - w / 2, paddle + (pointerX - paddle) * PADDLE_EASE));
  let { vx, vy } = s;
  let x = s.x + vx;
  let y = s.y + vy;
  if (x - BALL_R < 0) {
    x = BALL_R;
    vx = Math.abs(vx);
  } else if (x + BALL_R > BO_W) {
    x = BO_W - BALL_R;
    vx = -Math.abs(vx);
  }
  if (y - BALL_R < 0) {
    y = BALL_R;
    vy = Math.abs(vy);
  }
  if (vy > 0 && hitsRect(x, y, paddle - w / 2, PADDLE_Y, w, PADDLE_H)) {
    y = PADDLE_Y - BALL_R;
    vy = -Math.abs(vy);
    vx += 0.05 * (x - paddle);
  }
  let bricks = s.bricks;
  let score = s.score;
  const idx = bricks.findIndex((b) => b.alive && hitsRect(x, y, b.x, b.y, BRICK_W, BRICK_H));
  if (idx >= 0) {
    bricks = bricks.map((b, i) => (i === idx ? { ...b, alive: false } : b));
    vy = -vy;
    score += BRICK_POINTS;
  }
  let status: BreakoutState['status'] = 'playing';
  if (bricks.every((b) => !b.alive)) status = 'cleared';
  else if (y - BALL_R > BO_H) status = 'lost';
  return { x, y, vx, vy, paddle, bricks, score, status };
}
