// Commands the game statistics screen reads beyond the competition area's:
// the stored per-player statistics of a server party, kept across world resets.
import { PARTIES_REPLY_DECODERS, type PartiesCommandTypes, type PartyPlayerStatRow } from '../../generated/parties.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const parties = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);

export type StoredStatsRow = PartyPlayerStatRow;

export const serverStatsApi = {
  stored: (partyId: number) => parties.withToken('party_stats_get', { partyId }),
  /** Host or party admin only; callers ignore a refusal. */
  store: (partyId: number, entries: StoredStatsRow[]) => parties.withToken('party_stats_put', { partyId, entries }),
};
