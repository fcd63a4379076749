// The texts the profanity filter refused outside the preview, by source: the
// accounts area listens from its index.ts (each refusal costs the user a point
// of trust), so the filter never imports it.
import { signal } from '../signal';

const blocks = signal<string>();

/** Calls `listener` with the source of every text refused from now on; answers how to stop. */
export const onProfanityBlocked = blocks.listen;

/** Tells every listener of a text refused from `source`. */
export const profanityBlocked = blocks.tell;
