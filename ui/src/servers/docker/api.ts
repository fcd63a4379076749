// Commands of the local Docker engine: engine state, containers, images,
// snapshots and archives, and the servers announced on the private network.
// Replies come back in the back end's snake_case and are read into the
// screens' shapes here.
import type { ServersCommand } from '../../generated/servers';
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../../generated/servers.records';
import { commandsOf, typedCommandsOf } from '../../shell/bridge/calls';

const servers = commandsOf<ServersCommand>();
const typed = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
type Row = Record<string, unknown>;

export interface DockerStatus { installed: boolean; running: boolean; version: string | null; platform: string; socketPresent: boolean; hint: string | null }
export interface DockerInfo { installed: boolean; version: string | null; serverRunning: boolean }
export interface DockerContainer { id: string; names: string; image: string; state: string; status: string; ports: string }
export interface DockerImage { id: string; repository: string; tag: string; size: string; createdSince: string }
export interface DockerVolume { name: string; mountpoint: string; driver: string }
export interface DockerRunOpts {
  image: string;
  name: string | null;
  env: { name: string; value: string }[];
  ports: { host: string; container: string; proto: string | null }[];
  volumes: { host: string; mount: string }[];
  restart: string | null;
}
export interface DiscoveredServer {
  containerId: string; name: string; image: string; gameLabel: string; publicPort: number; proto: string; ownerUserId: string; ownerPseudo: string; host: string;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const optStr = (v: unknown): string | null => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v.filter((r) => r && typeof r === 'object') as Row[]) : []);

export const containerFromRow = (r: Row): DockerContainer => ({ id: str(r.id), names: str(r.names), image: str(r.image), state: str(r.state), status: str(r.status), ports: str(r.ports) });
export const imageFromRow = (r: Row): DockerImage => ({ id: str(r.id), repository: str(r.repository), tag: str(r.tag), size: str(r.size), createdSince: str(r.created_since) });
export const discoveredFromRow = (r: Row): DiscoveredServer => ({
  containerId: str(r.container_id), name: str(r.name), image: str(r.image), gameLabel: str(r.game_label), publicPort: Number(r.public_port) || 0, proto: str(r.proto),
  ownerUserId: str(r.owner_user_id), ownerPseudo: str(r.owner_pseudo), host: str(r.host),
});

export const dockerApi = {
  status: async (): Promise<DockerStatus> => {
    const r = (await servers.call<Row>('docker_status')) ?? {};
    return { installed: r.installed === true, running: r.running === true, version: optStr(r.version), platform: str(r.platform), socketPresent: r.socket_present === true, hint: optStr(r.hint) };
  },
  info: async (): Promise<DockerInfo> => {
    const r = (await servers.call<Row>('docker_info')) ?? {};
    return { installed: r.installed === true, version: optStr(r.version), serverRunning: r.server_running === true };
  },
  install: async (): Promise<string> => str(await servers.call<unknown>('docker_install')),
  desktopStart: async (): Promise<string> => str(await servers.call<unknown>('docker_desktop_start')),
  listContainers: async (all: boolean): Promise<DockerContainer[]> => rows(await servers.call<unknown>('docker_list_containers', { all })).map(containerFromRow),
  start: (id: string) => servers.call<unknown>('docker_start', { id }),
  stop: (id: string) => servers.call<unknown>('docker_stop', { id }),
  remove: (id: string) => servers.call<unknown>('docker_remove', { id }),
  logs: async (id: string, tail: number): Promise<string> => str(await servers.call<unknown>('docker_logs', { id, tail })),
  listImages: async (): Promise<DockerImage[]> => rows(await servers.call<unknown>('docker_list_images')).map(imageFromRow),
  pull: async (image: string): Promise<string> => str(await servers.call<unknown>('docker_pull', { image })),
  run: async (opts: DockerRunOpts): Promise<string> => str(await servers.call<unknown>('docker_run', { opts })),
  commit: async (containerId: string, image: string, tag: string): Promise<string> => str(await servers.call<unknown>('docker_commit', { containerId, image, tag })),
  saveImage: async (image: string, path: string): Promise<string> => str(await servers.call<unknown>('docker_save_image', { image, path })),
  loadImage: async (path: string): Promise<string> => str(await servers.call<unknown>('docker_load_image', { path })),
  volumeInspect: async (name: string): Promise<DockerVolume> => {
    const r = (await servers.call<Row>('docker_volume_inspect', { name })) ?? {};
    return { name: str(r.name), mountpoint: str(r.mountpoint), driver: str(r.driver) };
  },
  announce: async (ownerUserId: string, ownerPseudo: string): Promise<DiscoveredServer[]> => rows(await servers.call<unknown>('docker_announce_servers', { ownerUserId, ownerPseudo })).map(discoveredFromRow),
  discover: async (): Promise<DiscoveredServer[]> => rows(await servers.call<unknown>('docker_discover_servers')).map(discoveredFromRow),
  /** The private network's tunnel state; any failure reads as disconnected. */
  vpnConnected: async (): Promise<boolean> => {
    try {
      return (await typed.call('vpn_get_status')).status === 'connected';
    } catch {
      return false;
    }
  },
};
