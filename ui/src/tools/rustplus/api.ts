// Commands of the Rust+ companion: the player tokens (kept by the back end in
// the system keyring), the one-reply requests and the live cameras. Arguments
// and replies are the commands' records (generated/tools.records.ts); every
// reply is read by its strict decoder.
import { TOOLS_REPLY_DECODERS, type RustPlusLink, type ToolsCommandTypes } from '../../generated/tools.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

export type { RustPlusLink, RustPlusTeamMember } from '../../generated/tools.records';

const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);

export const rustPlusApi = {
  /** The round trip in milliseconds. */
  testConnection: async (host: string, port: number, steamId: string, playerToken: number): Promise<number> =>
    (await tools.call('rust_plus_test_connection', { host, port, steamId, playerToken })).ping_ms,
  saveToken: (serverId: string, playerToken: string) => tools.call('rust_plus_save_token', { serverId, playerToken }),
  hasToken: (serverId: string) => tools.call('rust_plus_has_token', { serverId }),
  deleteToken: (serverId: string) => tools.call('rust_plus_delete_token', { serverId }),
  teamInfo: async (link: RustPlusLink) => (await tools.call('rust_plus_get_team_info', link)).members,
  cameras: (link: RustPlusLink) => tools.call('rust_plus_get_cameras', link),
  subscribe: (link: RustPlusLink, identifier: string) => tools.call('rust_plus_camera_subscribe', { ...link, identifier }),
  unsubscribe: (serverId: string, identifier: string) => tools.call('rust_plus_camera_unsubscribe', { serverId, identifier }),
};
