// Earlier versions kept a server password in the settings cache as `pwb64`
// (base64 of its UTF-8 text); the panels only read it once, to store it in
// the keyring, then rewrite the cache without it.

/** The password of a `pwb64` value, or null when it is absent or not valid UTF-8 base64. */
export function decodePwb64(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  try {
    const bytes = Uint8Array.from(atob(value), (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}
