// The party voice sessions the user joins, for the areas that follow them
// (the servers area brings the squad's private network up with them when the
// user asked for it): they listen from their index.ts, so the party's voice
// never imports them.
import { signal } from '../../shell/signal';

const joins = signal<void>();

/** Calls `listener` as the user joins each party voice session from now on; answers how to stop. */
export const onPartyVoiceJoin = joins.listen;

/** Tells every listener of a party voice session being joined. */
export const partyVoiceJoining = joins.tell;
