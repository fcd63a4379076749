// The groups joined from the settings (a game's suggested group), for the
// areas that keep a list of them (the groups area reads its list again): they
// listen from their index.ts, so the settings never import them.
import { signal } from '../shell/signal';

const joins = signal<string>();

/** Calls `listener` with the id of every group joined from now on; answers how to stop. */
export const onGroupJoined = joins.listen;

/** Tells every listener of a group just joined. */
export const groupJoined = joins.tell;
