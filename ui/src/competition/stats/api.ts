// Commands the game statistics screen reads beyond the competition area's:
// the stored per-player statistics of a server party, kept across world resets.
import type { PartiesCommand } from '../../generated/parties';
import { commandsOf } from '../../shell/bridge/calls';

const parties = commandsOf<PartiesCommand>();

export interface StoredStatsRow { player_key: string; player_name: string; player_uuid: string; baseline_json: string; last_live_json: string }

export const serverStatsApi = {
  stored: (partyId: number) => parties.withToken<unknown>('party_stats_get', { partyId }),
  /** Host or party admin only; callers ignore a refusal. */
  store: (partyId: number, entries: StoredStatsRow[]) => parties.withToken<unknown>('party_stats_put', { partyId, entries }),
};
