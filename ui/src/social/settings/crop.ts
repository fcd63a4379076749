// Geometry of the image crop dialog: a frame of locked aspect ratio over the
// picture fitted into a 720 × 480 stage, turned into source pixels.
export type CropKind = 'avatar' | 'wallpaper' | 'banner';
export const CROP_RATIO: Record<CropKind, number> = { avatar: 1, wallpaper: 16 / 9, banner: 1280 / 213 };
export const STAGE = { w: 720, h: 480 };
export const MIN_SOURCE_SIDE = 64;

export interface Rect { x: number; y: number; w: number; h: number }
export interface Fit { scale: number; shownW: number; shownH: number }

export function fitImage(naturalW: number, naturalH: number): Fit {
  const scale = Math.min(STAGE.w / naturalW, STAGE.h / naturalH);
  return { scale, shownW: naturalW * scale, shownH: naturalH * scale };
}

/** The largest frame of the ratio within 80 % of the shown image, centred. */
export function initialFrame(fit: Fit, ratio: number): Rect {
  const maxW = fit.shownW * 0.8;
  const maxH = fit.shownH * 0.8;
  let w = maxW;
  let h = w / ratio;
  if (h > maxH) {
    h = maxH;
    w = h * ratio;
  }
  return { x: (fit.shownW - w) / 2, y: (fit.shownH - h) / 2, w, h };
}

/** Ratio enforced, at least the minimum side, no larger than the image, kept inside it. */
export function normaliseFrame(r: Rect, fit: Fit, ratio: number): Rect {
  const minW = Math.max(8, MIN_SOURCE_SIDE * fit.scale);
  let w = Math.max(minW, r.w);
  let h = w / ratio;
  if (w > fit.shownW) {
    w = fit.shownW;
    h = w / ratio;
  }
  if (h > fit.shownH) {
    h = fit.shownH;
    w = h * ratio;
  }
  const x = Math.min(Math.max(0, r.x), fit.shownW - w);
  const y = Math.min(Math.max(0, r.y), fit.shownH - h);
  return { x, y, w, h };
}

export type Handle = 'nw' | 'ne' | 'sw' | 'se' | 'n' | 's' | 'e' | 'w';

/** A resize by a handle: the dominant axis sets the size, the other follows
 *  the ratio, the opposite edge stays put and the frame stops at the image's edges. */
export function resizeFrame(start: Rect, handle: Handle, dx: number, dy: number, fit: Fit, ratio: number): Rect {
  const west = handle.includes('w');
  const north = handle.includes('n');
  const sideX = handle === 'n' || handle === 's';
  const sideY = handle === 'e' || handle === 'w';
  const horizontal = sideY ? true : sideX ? false : Math.abs(dx) >= Math.abs(dy) * ratio;
  const desired = horizontal ? start.w + (west ? -dx : dx) : (start.h + (north ? -dy : dy)) * ratio;
  const right = start.x + start.w;
  const bottom = start.y + start.h;
  const cx = start.x + start.w / 2;
  const cy = start.y + start.h / 2;
  const roomX = sideX ? 2 * Math.min(cx, fit.shownW - cx) : west ? right : fit.shownW - start.x;
  const roomY = sideY ? 2 * Math.min(cy, fit.shownH - cy) : north ? bottom : fit.shownH - start.y;
  const minW = Math.max(8, MIN_SOURCE_SIDE * fit.scale);
  const w = Math.max(Math.min(desired, roomX, roomY * ratio), Math.min(minW, roomX, roomY * ratio));
  const h = w / ratio;
  const x = sideX ? cx - w / 2 : west ? right - w : start.x;
  const y = sideY ? cy - h / 2 : north ? bottom - h : start.y;
  return { x, y, w, h };
}

/** The frame in whole source pixels, clamped into the image. */
export function toSource(r: Rect, fit: Fit, naturalW: number, naturalH: number): Rect {
  const x = Math.min(Math.max(0, Math.round(r.x / fit.scale)), naturalW - 1);
  const y = Math.min(Math.max(0, Math.round(r.y / fit.scale)), naturalH - 1);
  const w = Math.min(Math.max(1, Math.round(r.w / fit.scale)), naturalW - x);
  const h = Math.min(Math.max(1, Math.round(r.h / fit.scale)), naturalH - y);
  return { x, y, w, h };
}

/** The rectangle as the upload commands take it: whole pixels, x and y at
 *  least 0, width and height at least 1. */
export function cropArgs(r: Rect): { cropX: number; cropY: number; cropW: number; cropH: number } {
  return { cropX: Math.max(0, Math.round(r.x)), cropY: Math.max(0, Math.round(r.y)), cropW: Math.max(1, Math.round(r.w)), cropH: Math.max(1, Math.round(r.h)) };
}
