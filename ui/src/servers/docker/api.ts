// Commands of the local Docker engine: engine state, containers, images,
// snapshots and archives, and the servers announced on the private network.
// Replies are the commands' records (generated/servers.records.ts), read by
// their strict decoders; images and announced servers are mapped to the
// screens' shapes.
import {
  SERVERS_REPLY_DECODERS,
  type AnnouncedServer,
  type DockerContainer,
  type DockerImage as DockerImageRecord,
  type DockerRunOpts,
  type DockerVolume,
  type ServersCommandTypes,
} from '../../generated/servers.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);

export type { DockerContainer, DockerRunOpts, DockerVolume };
export interface DockerImage { id: string; repository: string; tag: string; size: string; createdSince: string }
export interface DockerStatus { installed: boolean; running: boolean; version: string | null; platform: string; socketPresent: boolean; hint: string | null }
export interface DockerInfo { installed: boolean; version: string | null; serverRunning: boolean }
export interface DiscoveredServer {
  containerId: string; name: string; image: string; gameLabel: string; publicPort: number; proto: string; ownerUserId: string; ownerPseudo: string; host: string;
}

const optStr = (v: string | null): string | null => (v !== null && v.trim() !== '' ? v.trim() : null);

/** The screens' shape of an image. */
export const imageFromRow = (r: DockerImageRecord): DockerImage => ({ id: r.id, repository: r.repository, tag: r.tag, size: r.size, createdSince: r.created_since });
/** The screens' shape of an announced server. */
export const discoveredFromRow = (r: AnnouncedServer): DiscoveredServer => ({
  containerId: r.container_id, name: r.name, image: r.image, gameLabel: r.game_label, publicPort: r.public_port, proto: r.proto,
  ownerUserId: r.owner_user_id, ownerPseudo: r.owner_pseudo, host: r.host,
});

export const dockerApi = {
  status: async (): Promise<DockerStatus> => {
    const r = await servers.call('docker_status');
    return { installed: r.installed, running: r.running, version: optStr(r.version), platform: r.platform, socketPresent: r.socket_present, hint: optStr(r.hint) };
  },
  info: async (): Promise<DockerInfo> => {
    const r = await servers.call('docker_info');
    return { installed: r.installed, version: optStr(r.version), serverRunning: r.server_running };
  },
  install: (): Promise<string> => servers.call('docker_install'),
  desktopStart: (): Promise<string> => servers.call('docker_desktop_start'),
  listContainers: (all: boolean): Promise<DockerContainer[]> => servers.call('docker_list_containers', { all }),
  start: (id: string) => servers.call('docker_start', { id }),
  stop: (id: string) => servers.call('docker_stop', { id }),
  remove: (id: string) => servers.call('docker_remove', { id }),
  logs: (id: string, tail: number): Promise<string> => servers.call('docker_logs', { id, tail }),
  listImages: async (): Promise<DockerImage[]> => (await servers.call('docker_list_images')).map(imageFromRow),
  pull: (image: string): Promise<string> => servers.call('docker_pull', { image }),
  run: (opts: DockerRunOpts): Promise<string> => servers.call('docker_run', { opts }),
  commit: (containerId: string, image: string, tag: string): Promise<string> => servers.call('docker_commit', { containerId, image, tag }),
  saveImage: (image: string, path: string): Promise<string> => servers.call('docker_save_image', { image, path }),
  loadImage: (path: string): Promise<string> => servers.call('docker_load_image', { path }),
  volumeInspect: (name: string): Promise<DockerVolume> => servers.call('docker_volume_inspect', { name }),
  announce: async (ownerUserId: string, ownerPseudo: string): Promise<DiscoveredServer[]> => (await servers.call('docker_announce_servers', { ownerUserId, ownerPseudo })).map(discoveredFromRow),
  discover: async (): Promise<DiscoveredServer[]> => (await servers.call('docker_discover_servers')).map(discoveredFromRow),
  /** The private network's tunnel state; any failure reads as disconnected. */
  vpnConnected: async (): Promise<boolean> => {
    try {
      return (await servers.call('vpn_get_status')).status === 'connected';
    } catch {
      return false;
    }
  },
};
