// Where the managed "Qu3nzo IA" service lives: the platform's HTTP API. A
// deployment names it at build time (VITE_QZN_AI_URL, else the real-time
// host's address on its port); a build naming neither has no managed AI and
// asks nothing of anybody. The session token travels as a bearer token, so
// the address must be https, or plain http on this machine's loopback.
const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

export function managedBase(serviceUrl: string = env.VITE_QZN_AI_URL || env.VITE_QZN_SIGNALING_URL || ''): string {
  const base = serviceUrl
    .trim()
    .replace(/^ws:\/\//i, 'http://')
    .replace(/^wss:\/\//i, 'https://')
    .replace(/\/socket\.io\/?$/i, '')
    .replace(/\/+$/, '');
  return base;
}

/** True for an address a bearer token may be sent to. */
export function isSafeBase(base: string): boolean {
  if (/^https:\/\//i.test(base)) return true;
  try {
    const u = new URL(base);
    return u.protocol === 'http:' && (u.hostname === '127.0.0.1' || u.hostname === 'localhost' || u.hostname === '[::1]');
  } catch {
    return false;
  }
}

let override: string | null = null;
/** Tests point the managed client somewhere else (null: the build's address). */
export function setManagedBase(base: string | null) {
  override = base;
}
export const currentManagedBase = () => override ?? managedBase();
