// Commands of the Palworld companion: the world figures of a local save and
// the group score weights.
import type { ToolsCommand } from '../../generated/tools';
import { commandsOf } from '../../shell/bridge/calls';
import type { PalworldWeights } from './scoring';

const tools = commandsOf<ToolsCommand>();

export const palworldApi = {
  /** `PalworldWorldStats` of a server data folder on this machine (no session). */
  worldStats: (dataDir: string) => tools.call<unknown>('palworld_world_stats', { dataDir }),
  /** Every player with a level in the save (`PalworldPlayer` list). */
  levels: (dataDir: string) => tools.call<unknown>('palworld_player_levels', { dataDir }),
  pals: (dataDir: string, playerUid: string) => tools.call<unknown>('palworld_player_pals', { dataDir, playerUid }),
  inventory: (dataDir: string, playerUid: string, playerName: string) =>
    tools.call<unknown>('palworld_player_inventory', { dataDir, playerUid, playerName }),
  weights: (groupId: string) => tools.withToken<unknown>('palworld_stats_get', { groupId }),
  weightsForParty: (partyId: number) => tools.withToken<unknown>('palworld_stats_for_party', { partyId }),
  setWeights: (groupId: string, config: PalworldWeights) => tools.withToken<unknown>('palworld_stats_set', { groupId, config }),
};
