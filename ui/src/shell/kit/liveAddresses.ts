// The addresses of the maker's live services as the build names them
// (VITE_QZN_* settings), and the origins each one makes the page reach. The
// build writes those origins beside the page (live-services.json) and the
// client adds them to the page's content policy, so the policy always lets
// the page reach exactly the services it was built to use.
export const DEFAULT_SIGNALING_URL = 'ws://rt.qu3nzo.app:3000';

type Env = Record<string, string | undefined>;
export interface LiveOrigins { connect: string[]; media: string[]; img: string[] }

const trimSlash = (s: string) => s.trim().replace(/\/+$/, '');

/** The signalling socket's address: the build's setting or the maker's host. */
export const signalingAddress = (env: Env) => (env.VITE_QZN_SIGNALING_URL || DEFAULT_SIGNALING_URL).trim();

/** The media server's address: its own setting, else https on the
 *  signalling host; empty when neither names a host. */
export function mediaServerAddress(mediaServerUrl: string, signalingUrl: string): string {
  if (trimSlash(mediaServerUrl)) return trimSlash(mediaServerUrl);
  try {
    return `https://${new URL(signalingUrl).hostname}`;
  } catch {
    return '';
  }
}

/** The origin of an address ("scheme://host:port"), or null for anything
 *  that is not a plain web or socket address. */
export function originOf(address: string): string | null {
  try {
    const u = new URL(address.trim());
    return ['http:', 'https:', 'ws:', 'wss:'].includes(u.protocol) && u.host ? `${u.protocol}//${u.host}` : null;
  } catch {
    return null;
  }
}

/** A socket address reached both as a socket and by HTTP (the signalling
 *  client falls back to polling), and the reverse. */
function bothWays(origin: string): string[] {
  return [...new Set([origin, origin.replace(/^http/, 'ws'), origin.replace(/^ws/, 'http')])];
}

/** The origins the live services of a build make the page reach, by the kind
 *  of request: sockets and requests, video and sound, pictures. */
export function liveOrigins(env: Env): LiveOrigins {
  const signaling = signalingAddress(env);
  const media = mediaServerAddress(env.VITE_QZN_MEDIA_SERVER_URL || '', signaling);
  const services = [signaling, env.VITE_QZN_AI_URL, env.VITE_QZN_PAYMENTS_URL].map((a) => originOf(a ?? '')).filter((o): o is string => !!o);
  const mediaOrigin = originOf(media);
  const connect = [...new Set([...services.flatMap(bothWays), ...(mediaOrigin ? bothWays(mediaOrigin) : [])])];
  const served = mediaOrigin ? [mediaOrigin] : [];
  return { connect, media: served, img: served };
}
