// The local web-map detection of a Minecraft server hosted on this machine.
import type { ServersCommand } from '../../generated/servers';
import { commandsOf } from '../../shell/bridge/calls';
import { detectionFromRow, type MapDetection } from './logic';

const servers = commandsOf<ServersCommand>();

export const mapApi = {
  detectLocal: async (): Promise<MapDetection> => detectionFromRow(await servers.call<unknown>('server_map_detect_local')),
};
