// The groups joined from the settings (a game's suggested group), for the
// areas that keep a list of them (the groups area reads its list again): they
// listen from their index.ts, so the settings never import them.
const listeners = new Set<(groupId: string) => void>();

/** Calls `listener` with every group joined from now on; answers how to stop. */
export function onGroupJoined(listener: (groupId: string) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tells every listener of a group just joined. */
export function groupJoined(groupId: string) {
  for (const listener of listeners) listener(groupId);
}
