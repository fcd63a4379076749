// Addresses of the media host and of the flag-image service. The deployment
// supplies them at build time (VITE_QZN_* variables). Without a media host no
// address is derived from user names (nothing is asked of a host nobody
// configured); avatars then show their initials. Tests replace them with
// setKitConfig.
import { mediaServerAddress, signalingAddress } from './liveAddresses';

export interface KitConfig {
  /** Current base address of user avatars on the media host. */
  avatarBase: string;
  /** Base address of group icons on the media host. */
  groupIconBase: string;
  /** Former avatar address; stored URLs under it are rewritten to avatarBase. */
  legacyAvatarBase: string;
  /** Flag picture address; "{code}" is replaced by the lower-case country
   *  code. By default the flags served with the page. */
  flagImageUrl: string;
  /** Base address of the emoji pictures, served with the page by default. */
  emojiImageBase: string;
  /** Public folder of the pictures sent in direct messages; only pictures
   *  under it show inline, others stay links. */
  dmMediaBase: string;
  /** Stream signalling server (a socket on port 3000 of the real-time host). */
  signalingUrl: string;
  /** Media server of the live list and the uploads; empty: derived from the
   *  signalling address (https on its host). */
  mediaServerUrl: string;
}

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
const trimSlash = (s: string) => s.trim().replace(/\/+$/, '');

const defaults: KitConfig = {
  avatarBase: trimSlash(env.VITE_QZN_AVATAR_BASE || ''),
  groupIconBase: trimSlash(env.VITE_QZN_GROUP_ICON_BASE || ''),
  legacyAvatarBase: trimSlash(env.VITE_QZN_LEGACY_AVATAR_BASE || ''),
  flagImageUrl: (env.VITE_QZN_FLAG_IMAGE_URL || '/flags/{code}.svg').trim(),
  emojiImageBase: trimSlash(env.VITE_QZN_EMOJI_IMAGE_BASE || '/twemoji'),
  dmMediaBase: trimSlash(env.VITE_QZN_DM_MEDIA_BASE || ''),
  signalingUrl: signalingAddress(env),
  mediaServerUrl: trimSlash(env.VITE_QZN_MEDIA_SERVER_URL || ''),
};

let current: KitConfig = { ...defaults };

export const kitConfig = (): KitConfig => current;

export function setKitConfig(patch: Partial<KitConfig> | null) {
  current = patch === null ? { ...defaults } : { ...current, ...patch };
  for (const k of ['avatarBase', 'groupIconBase', 'legacyAvatarBase', 'emojiImageBase', 'dmMediaBase', 'mediaServerUrl'] as const) current[k] = trimSlash(current[k]);
}

/** The media server's base address: its own setting, else https on the
 *  signalling server's host; empty when neither names a host. */
export function mediaServerBase(config: KitConfig = current): string {
  return mediaServerAddress(config.mediaServerUrl, config.signalingUrl);
}
