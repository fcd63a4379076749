// Commands of the Palworld companion: the world figures of a local save and
// the group score weights. Arguments and replies are the commands' records
// (generated/tools.records.ts); every reply is read by its strict decoder.
import { TOOLS_REPLY_DECODERS, type PalworldStatsConfig, type ToolsCommandTypes } from '../../generated/tools.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);

export const palworldApi = {
  /** `PalworldWorldStats` of a server data folder on this machine (no session). */
  worldStats: (dataDir: string) => tools.call('palworld_world_stats', { dataDir }),
  /** Every player with a level in the save, by UID. */
  levels: (dataDir: string) => tools.call('palworld_player_levels', { dataDir }),
  pals: (dataDir: string, playerUid: string) => tools.call('palworld_player_pals', { dataDir, playerUid }),
  inventory: (dataDir: string, playerUid: string, playerName: string) =>
    tools.call('palworld_player_inventory', { dataDir, playerUid, playerName }),
  weights: (groupId: string) => tools.withToken('palworld_stats_get', { groupId }),
  weightsForParty: (partyId: number) => tools.withToken('palworld_stats_for_party', { partyId }),
  setWeights: (groupId: string, config: PalworldStatsConfig) => tools.withToken('palworld_stats_set', { groupId, config }),
};
