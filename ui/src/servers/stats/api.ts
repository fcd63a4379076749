// Commands the statistics panels use beyond the server tools' own.
import { COMPETITION_REPLY_DECODERS, type CompetitionCommandTypes } from '../../generated/competition.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const competition = typedCommandsOf<CompetitionCommandTypes>(COMPETITION_REPLY_DECODERS);

export const statsApi = {
  /** The CS2 point weights of the party's group (callers fall back to the defaults on a failure). */
  cs2Weights: (partyId: number) => competition.withToken('cs2_stats_for_party', { partyId }),
};
