// Players' tokens on the room games' canvases: avatars loaded once per
// address for the whole session and drawn clipped in a circle, else a disc in
// the seat's colour with the pseudo's initial; the viewer's own token has a
// thicker white outline.
import { initialOf } from './lifecycle';

export const SEAT_COLOURS = [
  '#f56565', '#4299e1', '#48bb78', '#ecc94b', '#9f7aea', '#ed64a6', '#38b2ac', '#ed8936', '#a0aec0',
  '#f6ad55', '#68d391', '#63b3ed', '#fc8181', '#b794f4', '#f687b3', '#4fd1c5',
];
export const seatColour = (seat: number) => SEAT_COLOURS[((seat % SEAT_COLOURS.length) + SEAT_COLOURS.length) % SEAT_COLOURS.length];

const avatars = new Map<string, HTMLImageElement>();
/** The avatar at `url` once it has loaded, else null; the first ask starts
 *  the load (cross-origin, so the canvas stays readable) and `onLoad` tells
 *  when it is ready. */
export function avatarFor(url: string, onLoad: () => void): HTMLImageElement | null {
  let img = avatars.get(url);
  if (!img) {
    img = new Image();
    img.crossOrigin = 'anonymous';
    img.addEventListener('load', onLoad, { once: true });
    img.src = url;
    avatars.set(url, img);
  }
  return img.complete && img.naturalWidth > 0 ? img : null;
}

export interface Token { cx: number; cy: number; r: number; seat: number; pseudo: string; img: CanvasImageSource | null; mine: boolean; alpha?: number }

export function drawToken(ctx: CanvasRenderingContext2D, { cx, cy, r, seat, pseudo, img, mine, alpha = 1 }: Token) {
  ctx.globalAlpha = alpha;
  ctx.save();
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fillStyle = seatColour(seat);
  ctx.fill();
  if (img) {
    ctx.clip();
    ctx.drawImage(img, cx - r, cy - r, r * 2, r * 2);
  } else {
    ctx.fillStyle = '#fff';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.font = `bold ${Math.max(8, Math.round(r))}px sans-serif`;
    ctx.fillText(initialOf(pseudo), cx, cy + 1);
  }
  ctx.restore();
  ctx.strokeStyle = mine ? '#ffffff' : 'rgba(0, 0, 0, 0.6)';
  ctx.lineWidth = mine ? 3 : 1.5;
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.stroke();
  ctx.globalAlpha = 1;
}

/** A seated player on a grid of `tile`-pixel cells: its token centred on its
 *  cell, faded when `faded`. Answers the token's centre and radius, for what
 *  the game draws over it. */
export function drawCellToken(
  ctx: CanvasRenderingContext2D,
  tile: number,
  p: { x: number; y: number; seat: number; pseudo: string; avatarUrl: string | null },
  mySeat: number,
  avatar: (url: string) => CanvasImageSource | null,
  faded: boolean,
) {
  const cx = p.x * tile + tile / 2;
  const cy = p.y * tile + tile / 2;
  const r = tile * 0.4;
  const img = p.avatarUrl ? avatar(p.avatarUrl) : null;
  drawToken(ctx, { cx, cy, r, seat: p.seat, pseudo: p.pseudo, img, mine: p.seat === mySeat, alpha: faded ? 0.35 : 1 });
  return { cx, cy, r };
}
