// Commands of the machine's network: the local WireGuard tunnels, the system
// WireGuard program and the maker's VPN servers, the local addresses, and the
// TURN relay that runs inside the client. None needs a session. Replies are
// the commands' records (generated/servers.records.ts), read by their strict
// decoders; the server list is mapped to the screens' shape.
import { type LocalIps, SERVERS_REPLY_DECODERS, type ServersCommandTypes, type TurnStatus, type VpnServer as VpnServerRecord, type WgLocalStatus } from '../../generated/servers.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);

export type { TurnStatus, WgLocalStatus };
export interface WireGuardInstall { installed: boolean; binaryPath: string | null; version: string | null }
export interface VpnServer { id: string; label: string; region: string; endpoint: string; publicKey: string; latencyHintMs: number | null }
export type LocalIp = LocalIps;
/** What the relay is started with. */
export interface TurnConfig { host: string; bindHost: string; port: number; username: string; credential: string }

export const STOPPED_RELAY: TurnStatus = { running: false, bound_addr: null, realm: null, error: null };

export const vpnServerOf = (r: VpnServerRecord): VpnServer => ({
  id: r.id, label: r.label, region: r.region, endpoint: r.endpoint, publicKey: r.public_key, latencyHintMs: r.latency_hint_ms,
});

export const networkApi = {
  wgLocalStatus: (): Promise<WgLocalStatus> => servers.call('wg_local_status'),
  wireGuardInstalled: async (): Promise<WireGuardInstall> => {
    const r = await servers.call('vpn_check_installed');
    // The version is the trimmed first line the program prints, which may be blank: blank reads as unknown.
    return { installed: r.installed, binaryPath: r.binary_path, version: r.version || null };
  },
  vpnServers: async (): Promise<VpnServer[]> => (await servers.call('vpn_list_quenzo_servers')).map(vpnServerOf),
  /** The address of the WireGuard installation page; nothing is opened. */
  wireGuardInstallPage: (): Promise<string> => servers.call('vpn_install_wireguard'),
  localIp: (): Promise<LocalIp> => servers.call('network_local_ip'),
  turnStatus: (): Promise<TurnStatus> => servers.call('turn_server_status'),
  turnStart: (cfg: TurnConfig): Promise<TurnStatus> => servers.call('turn_server_start', { cfg }),
  turnStop: (): Promise<TurnStatus> => servers.call('turn_server_stop'),
};
