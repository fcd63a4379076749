// Drawing of the energy race from one state: 34-pixel cells with the border
// ring as walls, stations as diamonds (the centre one yellow and doubling),
// fragments as discs (rare ones larger and gold), then the players, dimmed
// once disconnected, with a badge of the energy they carry where it may be
// shown.
import type { RushPlayer, RushState } from '../../api';
import { drawCellToken } from '../tokens';

export const TILE = 34;
const FLOORS = ['#1f2a3a', '#24324a'] as const;

export const isBorder = (x: number, y: number, width: number, height: number) => x === 0 || y === 0 || x === width - 1 || y === height - 1;

/** Remaining seconds as minutes and two-digit seconds. */
export function clock(secs: number): string {
  const s = Math.max(0, Math.floor(secs));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** Standings by banked score, ties in seat order. Once the race is over the
 *  carried energy breaks ties too; before, it stays hidden. */
export function rushRanking(s: RushState): RushPlayer[] {
  const carried = (p: RushPlayer) => (s.finished ? p.carried : 0);
  return [...s.players].sort((a, b) => b.score - a.score || carried(b) - carried(a) || a.seat - b.seat);
}

export const ownPlayer = (s: RushState | null) => s?.players.find((p) => p.seat === s.mySeat) ?? null;

export type RushOutcome = { kind: 'win'; score: number } | { kind: 'winner'; pseudo: string; score: number } | { kind: 'draw' };
export function rushOutcome(s: RushState | null): RushOutcome | null {
  if (!s?.finished) return null;
  const winner = s.winnerSeat === null ? undefined : s.players.find((p) => p.seat === s.winnerSeat);
  if (!winner) return { kind: 'draw' };
  if (winner.seat === s.mySeat) return { kind: 'win', score: winner.score };
  return { kind: 'winner', pseudo: winner.pseudo, score: winner.score };
}

export function rushDrawn(s: RushState | null): { players: number; me: string; positions: string } {
  const me = ownPlayer(s);
  return {
    players: s?.players.length ?? 0, me: me ? `${Math.round(me.x)},${Math.round(me.y)}` : '',
    positions: (s?.players ?? []).map((p) => `${p.seat}:${Math.round(p.x)},${Math.round(p.y)}`).join(';'),
  };
}

const centre = (n: number) => n * TILE + TILE / 2;

export function drawRush(ctx: CanvasRenderingContext2D, s: RushState, avatar: (url: string) => CanvasImageSource | null) {
  for (let y = 0; y < s.height; y++) {
    for (let x = 0; x < s.width; x++) {
      ctx.fillStyle = isBorder(x, y, s.width, s.height) ? '#3a3f47' : FLOORS[(x + y) % 2];
      ctx.fillRect(x * TILE, y * TILE, TILE, TILE);
    }
  }
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const st of s.stations) {
    const cx = centre(st.x);
    const cy = centre(st.y);
    const h = TILE * 0.45;
    ctx.beginPath();
    ctx.moveTo(cx, cy - h);
    ctx.lineTo(cx + h, cy);
    ctx.lineTo(cx, cy + h);
    ctx.lineTo(cx - h, cy);
    ctx.closePath();
    ctx.fillStyle = st.center ? '#ecc94b' : '#38b2ac';
    ctx.fill();
    if (st.center) {
      ctx.fillStyle = '#1a202c';
      ctx.font = 'bold 11px sans-serif';
      ctx.fillText('×2', cx, cy + 1);
    }
  }
  for (const f of s.fragments) {
    ctx.beginPath();
    ctx.arc(centre(f.x), centre(f.y), f.rare ? TILE * 0.28 : TILE * 0.16, 0, Math.PI * 2);
    ctx.fillStyle = f.rare ? '#f6c343' : '#90cdf4';
    ctx.fill();
  }
  for (const p of s.players) {
    const { cx, cy, r } = drawCellToken(ctx, TILE, p, s.mySeat, avatar, !p.connected);
    if (p.revealed) {
      ctx.beginPath();
      ctx.arc(cx + r, cy - r, 8, 0, Math.PI * 2);
      ctx.fillStyle = '#f6c343';
      ctx.fill();
      ctx.fillStyle = '#1a202c';
      ctx.font = 'bold 10px sans-serif';
      ctx.fillText(String(p.carried), cx + r, cy - r + 1);
    }
  }
}
