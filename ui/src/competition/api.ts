// Commands of the competition area.
import type { CompetitionCommand } from '../generated/competition';
import { commandsOf } from '../shell/bridge/calls';

const competition = commandsOf<CompetitionCommand>();

export const questsApi = {
  citySlots: (city: string) => competition.withToken<unknown>('quest_slots_list_city', { city }),
  countrySlots: (country: string) => competition.withToken<unknown>('quest_slots_list_country', { country }),
};

/** Which team matches a history read covers; an absent filter is sent as null. */
export interface TeamMatchFilter { userId?: number | null; groupId?: string | null; gameSlug?: string | null; limit?: number | null }

export const teamMatchesApi = {
  /** Team matches, newest first. Failures are the caller's to show. */
  history: (f: TeamMatchFilter) =>
    competition.withToken<unknown>('mm_team_match_history', { userId: f.userId ?? null, groupId: f.groupId ?? null, gameSlug: f.gameSlug ?? null, limit: f.limit ?? null }),
};
