// Ids made on this machine for things the back end has not numbered yet
// (a queued upload, a pending payment), shared by the areas that make them.

/** A local id: the prefix, the time in base 36 and `random` base-36 characters. */
export function localId(prefix: string, random = 4, now = Date.now()): string {
  let tail = '';
  while (tail.length < random) tail += Math.floor(Math.random() * 36).toString(36);
  return `${prefix}-${now.toString(36)}-${tail}`;
}
