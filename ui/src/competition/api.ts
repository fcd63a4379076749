// Commands of the competition area.
import type { CompetitionCommand } from '../generated/competition';
import { commandsOf } from '../shell/bridge/calls';

const competition = commandsOf<CompetitionCommand>();

export const questsApi = {
  citySlots: (city: string) => competition.withToken<unknown>('quest_slots_list_city', { city }),
  countrySlots: (country: string) => competition.withToken<unknown>('quest_slots_list_country', { country }),
};
