// Local files picked in the native dialog: their path, extension and name,
// a preview address and, for pictures, their Base64 data for the upload.
import { framework } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';

export const IMAGE_EXTS = ['png', 'jpg', 'jpeg', 'webp'];
export const VIDEO_EXTS = ['mp4', 'webm', 'mov'];
export interface PickedFile { path: string; ext: string; name: string; preview: string; dataB64?: string }

export const extOf = (path: string) => (/\.([^./\\]+)$/.exec(path)?.[1] ?? '').toLowerCase();
export const nameOf = (path: string) => path.split(/[/\\]/).pop() ?? path;
export const videoMime = (ext: string) => (ext === 'webm' ? 'video/webm' : ext === 'mov' ? 'video/quicktime' : 'video/mp4');

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error ?? new Error('Lecture impossible'));
    r.readAsDataURL(blob);
  });
}

export class UnsupportedFormat extends Error {
  constructor(ext: string) {
    super(ext || '?');
  }
}

/** Picks one file; null when cancelled. Pictures are read into a data URL. */
export async function pickFile(title: string, kind: 'image' | 'video', exts = kind === 'image' ? IMAGE_EXTS : VIDEO_EXTS): Promise<PickedFile | null> {
  const path = await pickFileToOpen(title, kind === 'image' ? 'Images' : 'Vidéos', exts);
  if (!path) return null;
  const ext = extOf(path);
  if (!exts.includes(ext)) throw new UnsupportedFormat(ext);
  const url = framework.localFileUrl(path);
  if (kind === 'video') return { path, ext, name: nameOf(path), preview: url };
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Lecture impossible (${res.status})`);
  const type = ext === 'png' ? 'image/png' : ext === 'webp' ? 'image/webp' : ext === 'gif' ? 'image/gif' : 'image/jpeg';
  const data = await blobToDataUrl(new Blob([await res.arrayBuffer()], { type }));
  return { path, ext, name: nameOf(path), preview: data, dataB64: data.slice(data.indexOf(',') + 1) };
}
