// Commands the statistics panels use beyond the server tools' own.
import type { CompetitionCommand } from '../../generated/competition';
import { commandsOf } from '../../shell/bridge/calls';

const competition = commandsOf<CompetitionCommand>();

export const statsApi = {
  /** The CS2 point weights of the party's group (callers fall back to the defaults on a failure). */
  cs2Weights: (partyId: number) => competition.withToken<unknown>('cs2_stats_for_party', { partyId }),
};
