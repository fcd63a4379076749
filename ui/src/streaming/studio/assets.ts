// Pictures the studio puts on the media server (image sources, webcam
// backgrounds, the stream cover); the stored address is the server's own.
import { useAuthStore } from '../../shell/stores/auth';
import { mediaServerBase } from '../../shell/kit/config';
import { liveFetch } from '../../shell/liveServices';

export const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'];

/** An error the screen shows with its own title. */
class UploadError extends Error {
  constructor(message: string, readonly title?: string) {
    super(message);
  }
}

/** The file name without its extension, at most 40 characters. */
export const assetSlug = (fileName: string) => fileName.replace(/\.[^.]*$/, '').slice(0, 40);

export async function uploadAsset(file: File, base = mediaServerBase()): Promise<string> {
  if (!IMAGE_TYPES.includes(file.type)) throw new UploadError('Format non supporté (PNG, JPEG, WebP ou GIF)');
  const user = useAuthStore.getState().user;
  if (!user?.id) throw new UploadError('Connecte-toi pour téléverser une image.', 'Connexion requise');
  const q = new URLSearchParams({ userId: user.id, pseudo: user.displayName, mime: file.type, slug: assetSlug(file.name) });
  const res = await liveFetch(`/api/assets/upload?${q}`, { method: 'POST', headers: { 'Content-Type': file.type }, body: file }, base);
  if (!res.ok) throw new UploadError(`Upload échoué (HTTP ${res.status})`);
  const body = (await res.json().catch(() => null)) as { path?: unknown } | null;
  if (!body || typeof body.path !== 'string') throw new UploadError('Réponse serveur invalide');
  return `${base}/api/assets/${body.path.replace(/^\/+/, '')}`;
}
