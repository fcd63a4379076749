// The picture of an image post: the main image (and up to three more laid
// out on a square), the overlay text and the stickers, drawn on a canvas and
// encoded as JPEG.
import type { SnapText, Sticker } from '../stores/composer';
import { composeCells, coverSource } from './model';

export const SNAP_COLOURS: Record<string, [string, string]> = {
  white: ['Blanc', '#ffffff'], acid: ['Acid', '#00ff9d'], cyan: ['Cyan', '#5fc7ff'], magenta: ['Magenta', '#ff4dd2'], amber: ['Amber', '#ffba35'], red: ['Rouge', '#ff5470'], lime: ['Lime', '#c2ff3d'], black: ['Noir', '#0a0e12'],
};
export const SNAP_BACKGROUNDS: Record<string, [string, string]> = {
  none: ['Aucun', 'transparent'], dark: ['Noir', 'rgba(0,0,0,0.55)'], light: ['Blanc', 'rgba(255,255,255,0.78)'], acid: ['Acid', 'rgba(0,255,157,0.85)'], magenta: ['Magenta', 'rgba(255,77,210,0.85)'], amber: ['Amber', 'rgba(255,186,53,0.85)'],
};
export const SNAP_FONTS: Record<string, [string, string]> = {
  sans: ['Sans', '"Geist Sans", sans-serif'], serif: ['Serif', '"Fraunces Variable", serif'], mono: ['Mono', '"Geist Mono Variable", monospace'], display: ['Display', 'Impact, sans-serif'], handwrite: ['Hand', '"Comic Sans MS", cursive'],
};

function load(src: string, error: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(error));
    img.src = src;
  });
}

export async function composeImage(main: string, extras: string[], snap: SnapText, stickers: Sticker[]): Promise<string> {
  let first: HTMLImageElement;
  try {
    first = await load(main, 'Image non chargée — impossible d\'encoder.');
  } catch (e) {
    throw e instanceof Error ? e : new Error('Image non chargée — impossible d\'encoder.');
  }
  const rest = await Promise.all(extras.slice(0, 3).map((s) => load(s, 'Image extra invalide')));
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Encodage canvas vide');
  if (rest.length === 0) {
    canvas.width = first.naturalWidth;
    canvas.height = first.naturalHeight;
    ctx.drawImage(first, 0, 0);
  } else {
    canvas.width = canvas.height = 1280;
    ctx.fillStyle = '#02040a';
    ctx.fillRect(0, 0, 1280, 1280);
    const images = [first, ...rest];
    composeCells(images.length).forEach((cell, i) => {
      const img = images[i];
      const src = coverSource(img.naturalWidth, img.naturalHeight, cell);
      ctx.drawImage(img, src.x, src.y, src.w, src.h, cell.x, cell.y, cell.w, cell.h);
    });
  }
  const small = Math.min(canvas.width, canvas.height);
  if (snap.text.trim()) {
    const size = Math.max(28, Math.round(small * 0.06));
    ctx.font = `800 ${size}px ${SNAP_FONTS[snap.font]?.[1] ?? 'sans-serif'}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    const x = (snap.xPct / 100) * canvas.width;
    const y = (snap.yPct / 100) * canvas.height;
    const bg = SNAP_BACKGROUNDS[snap.bg]?.[1] ?? 'transparent';
    if (bg !== 'transparent') {
      const w = Math.min(canvas.width - 16, ctx.measureText(snap.text).width + size * 1.1);
      const h = size * 1.6;
      ctx.fillStyle = bg;
      ctx.beginPath();
      ctx.roundRect(x - w / 2, y - h / 2, w, h, size / 4);
      ctx.fill();
    } else {
      ctx.shadowColor = 'rgba(0,0,0,0.6)';
      ctx.shadowBlur = size / 4;
    }
    ctx.fillStyle = SNAP_COLOURS[snap.color]?.[1] ?? '#ffffff';
    ctx.fillText(snap.text, x, y);
    ctx.shadowBlur = 0;
  }
  for (const s of stickers) {
    const size = Math.max(16, Math.round(s.scale * small));
    ctx.font = `${size}px "Noto Color Emoji", sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(s.emoji, (s.xPct / 100) * canvas.width, (s.yPct / 100) * canvas.height);
  }
  const data = canvas.toDataURL('image/jpeg', 0.9);
  const b64 = data.slice(data.indexOf(',') + 1);
  if (!b64) throw new Error('Encodage canvas vide');
  return b64;
}

/** What goes at the end of the post's text to put a clip's address on a
 *  line of its own: nothing for a blank address, the address alone in an
 *  empty text. */
export const clipLine = (text: string, url: string) => {
  const clip = url.trim();
  if (!clip) return '';
  return text.trim() ? `\n${clip}` : clip;
};

/** A recording's length as "m:ss" (or "h:mm:ss"). */
export function recordingLength(ms: number): string {
  const total = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}
