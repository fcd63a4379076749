// Drawing of the kart race from one state: the field scaled into a 640 × 400
// canvas, the road as the ring around the track's centre line, checkpoints,
// the striped start line and the cars as triangles turned by their heading.
import type { NitroCar, NitroState, NitroTrack } from '../../api';
import { drawToken, seatColour } from '../tokens';

export const CANVAS_W = 640;
export const CANVAS_H = 400;
export const PRIZES: readonly number[] = [5, 3, 1];
export const MEDALS: readonly string[] = ['🥇', '🥈', '🥉'];

export const trackScale = (t: NitroTrack) => (t.width > 0 && t.height > 0 ? Math.min(CANVAS_W / t.width, CANVAS_H / t.height) : 1);
export const carSize = (scale: number) => Math.max(9, 28 * scale);

export interface RoundRect { x: number; y: number; w: number; h: number; r: number }
/** The road's edges in track units: the centre line's rounded rectangle
 *  (the field inset by `margin`) widened and narrowed by `road_half`. */
export function roadEdges(t: NitroTrack): { outer: RoundRect; inner: RoundRect } {
  const box = (inset: number, r: number): RoundRect => ({ x: inset, y: inset, w: t.width - 2 * inset, h: t.height - 2 * inset, r });
  return {
    outer: box(t.margin - t.roadHalf, t.radius + t.roadHalf),
    inner: box(t.margin + t.roadHalf, Math.max(2, t.radius - t.roadHalf)),
  };
}

/** Cars in ranking order: ranked ones by rank, then the unranked by laps and
 *  next checkpoint (further first), ties in seat order. */
export function raceOrder(cars: readonly NitroCar[]): NitroCar[] {
  const key = (c: NitroCar) => (c.rank > 0 ? c.rank : Number.MAX_SAFE_INTEGER);
  return [...cars].sort((a, b) => key(a) - key(b) || b.lap - a.lap || b.nextCp - a.nextCp || a.seat - b.seat);
}

export const ownCar = (s: NitroState | null) => s?.cars.find((c) => c.seat === s.mySeat) ?? null;

/** The own place in the race, 0 without a car. */
export function placeOf(s: NitroState): number {
  const i = raceOrder(s.cars).findIndex((c) => c.seat === s.mySeat);
  return i + 1;
}

export type NitroHeadline = { kind: 'win' } | { kind: 'place'; place: number } | { kind: 'over' };
export interface NitroResult { headline: NitroHeadline; podium: NitroCar[]; gems: number }
/** What the end card shows: the first five, the own headline and the own
 *  gems (only on the podium). */
export function nitroResult(s: NitroState | null): NitroResult | null {
  if (!s?.finished) return null;
  const me = ownCar(s);
  const rank = me?.rank ?? 0;
  const headline: NitroHeadline = rank === 1 ? { kind: 'win' } : rank > 1 ? { kind: 'place', place: rank } : { kind: 'over' };
  return { headline, podium: raceOrder(s.cars).slice(0, 5), gems: rank > 0 ? PRIZES[rank - 1] ?? 0 : 0 };
}

/** What the canvas shows, for its data attributes. */
export function nitroDrawn(s: NitroState | null): { cars: number; me: string; lap: string; positions: string } {
  const me = ownCar(s);
  return {
    cars: s?.cars.length ?? 0, me: me ? `${Math.round(me.x)},${Math.round(me.y)}` : '', lap: me ? String(me.lap) : '',
    positions: (s?.cars ?? []).map((c) => `${c.seat}:${Math.round(c.x)},${Math.round(c.y)}`).join(';'),
  };
}

function roundRectPath(ctx: CanvasRenderingContext2D, { x, y, w, h, r }: RoundRect, scale: number) {
  const [sx, sy, sw, sh] = [x * scale, y * scale, Math.max(0, w * scale), Math.max(0, h * scale)];
  const sr = Math.max(0, Math.min(r * scale, sw / 2, sh / 2));
  ctx.moveTo(sx + sr, sy);
  ctx.arcTo(sx + sw, sy, sx + sw, sy + sh, sr);
  ctx.arcTo(sx + sw, sy + sh, sx, sy + sh, sr);
  ctx.arcTo(sx, sy + sh, sx, sy, sr);
  ctx.arcTo(sx, sy, sx + sw, sy, sr);
  ctx.closePath();
}

export function drawNitro(ctx: CanvasRenderingContext2D, s: NitroState, avatar: (url: string) => CanvasImageSource | null) {
  const t = s.track;
  const scale = trackScale(t);
  ctx.fillStyle = '#2f5d34';
  ctx.fillRect(0, 0, CANVAS_W, CANVAS_H);
  const { outer, inner } = roadEdges(t);
  ctx.beginPath();
  roundRectPath(ctx, outer, scale);
  roundRectPath(ctx, inner, scale);
  ctx.fillStyle = '#4a4f57';
  ctx.fill('evenodd');
  ctx.strokeStyle = '#e2e8f0';
  ctx.lineWidth = 2;
  ctx.stroke();

  ctx.setLineDash([6, 6]);
  ctx.strokeStyle = 'rgba(246, 224, 94, 0.45)';
  ctx.lineWidth = 1.5;
  for (const cp of t.checkpoints) {
    ctx.beginPath();
    ctx.arc(cp.x * scale, cp.y * scale, t.roadHalf * scale, 0, Math.PI * 2);
    ctx.stroke();
  }
  ctx.setLineDash([]);

  // The start line crosses the road at the start point, in 8 stripes.
  const stripe = (2 * t.roadHalf * scale) / 8;
  const top = (t.startY - t.roadHalf) * scale;
  for (let i = 0; i < 8; i++) {
    ctx.fillStyle = i % 2 === 0 ? '#ffffff' : '#1a202c';
    ctx.fillRect(t.startX * scale - 3, top + i * stripe, 6, stripe);
  }

  const size = carSize(scale);
  for (const car of s.cars) {
    const cx = car.x * scale;
    const cy = car.y * scale;
    const mine = car.seat === s.mySeat;
    ctx.globalAlpha = car.finished ? 0.5 : 1;
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(car.angle);
    ctx.beginPath();
    ctx.moveTo(size * 0.6, 0);
    ctx.lineTo(-size * 0.5, -size * 0.4);
    ctx.lineTo(-size * 0.5, size * 0.4);
    ctx.closePath();
    ctx.fillStyle = seatColour(car.seat);
    ctx.fill();
    ctx.strokeStyle = mine ? '#ffffff' : 'rgba(0, 0, 0, 0.7)';
    ctx.lineWidth = mine ? 2.5 : 1;
    ctx.stroke();
    ctx.restore();
    const img = car.avatarUrl ? avatar(car.avatarUrl) : null;
    drawToken(ctx, { cx, cy: cy - size - 2, r: Math.max(5, size * 0.45), seat: car.seat, pseudo: car.pseudo, img, mine, alpha: car.finished ? 0.5 : 1 });
  }
  ctx.globalAlpha = 1;
}
