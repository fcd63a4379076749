// The local web-map detection of a Minecraft server hosted on this machine.
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../../generated/servers.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import { detectionFromRow, type MapDetection } from './logic';

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);

export const mapApi = {
  detectLocal: async (): Promise<MapDetection> => detectionFromRow(await servers.call('server_map_detect_local')),
};
