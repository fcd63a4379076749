// The drawing rules of the webcam background remover, apart from the
// canvases so they can be checked on their own.
export type BackgroundMode = 'blur' | 'black' | 'image';
export interface BackgroundOptions {
  mode: BackgroundMode;
  /** Blur radius in pixels (mode "blur"). */
  blur?: number;
  /** An http(s) address or a local file path (mode "image"). */
  imagePath?: string | null;
}

/** Frames are paced at about 24 a second, whatever the compositor's rate. */
export const FRAME_INTERVAL_MS = 1000 / 24;
/** The fill shown while the background image is missing. */
export const NO_IMAGE_FILL = '#101014';
/** The soft edge of the person layer. */
export const MASK_EDGE_BLUR_PX = 2;

/** The background blur radius: rounded, 1 to 20, and 8 for a value that is not a finite number. */
export function blurRadius(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.NaN;
  if (!Number.isFinite(n)) return 8;
  return Math.min(20, Math.max(1, Math.round(n)));
}

/** Where an image of iw × ih goes to cover a w × h frame, centred. */
export function coverRect(w: number, h: number, iw: number, ih: number): { x: number; y: number; w: number; h: number } {
  if (!(iw > 0 && ih > 0)) return { x: 0, y: 0, w, h };
  const scale = Math.max(w / iw, h / ih);
  const dw = iw * scale;
  const dh = ih * scale;
  return { x: (w - dw) / 2, y: (h - dh) / 2, w: dw, h: dh };
}

/** How a background image is reached: a web address as it is (loaded
 *  without credentials), a local path through the client's file address. */
export function imageSource(path: string, localFileUrl: (p: string) => string): { src: string; crossOrigin: 'anonymous' | null } | null {
  const p = path.trim();
  if (!p) return null;
  if (/^https?:\/\//i.test(p)) return { src: p, crossOrigin: 'anonymous' };
  return { src: localFileUrl(p), crossOrigin: null };
}
