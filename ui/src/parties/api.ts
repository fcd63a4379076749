// Commands of the parties area.
import type { PartiesCommand } from '../generated/parties';
import { commandsOf } from '../shell/bridge/calls';

const parties = commandsOf<PartiesCommand>();

export const partiesApi = {
  /** Parties of every group the caller may see. */
  globalList: () => parties.withToken<unknown>('parties_global_list'),
};
