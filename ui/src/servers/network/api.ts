// Commands of the machine's network: the local WireGuard tunnels, the system
// WireGuard program and the maker's VPN servers, the local addresses, and the
// TURN relay that runs inside the client. None needs a session. Replies are
// the commands' records (generated/servers.records.ts), read by their strict
// decoders; the WireGuard and server lists are mapped to the screens' shapes.
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes, type TurnStatus, type VpnServer as VpnServerRecord, type WgLocalStatus as WgLocalRecord } from '../../generated/servers.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);

export type { TurnStatus };
export interface WgInterface { name: string; ip: string }
export interface WgLocalStatus { installed: boolean; interfaces: WgInterface[]; active: boolean; hint: string | null }
export interface WireGuardInstall { installed: boolean; binaryPath: string | null; version: string | null }
export interface VpnServer { id: string; label: string; region: string; endpoint: string; publicKey: string; latencyHintMs: number | null }
export interface LocalIp { ipv4: string | null; ipv6: string | null }
/** What the relay is started with. */
export interface TurnConfig { host: string; bindHost: string; port: number; username: string; credential: string }

const optStr = (v: string | null): string | null => (v !== null && v.trim() !== '' ? v.trim() : null);

export const STOPPED_RELAY: TurnStatus = { running: false, bound_addr: null, realm: null, error: null };

/** The screen's list: interfaces without a name are left out. */
export function wgStatusOf(r: WgLocalRecord): WgLocalStatus {
  const interfaces = r.interfaces.map((i) => ({ name: i.interface, ip: i.ip.trim() })).filter((i) => i.name !== '');
  return { installed: r.installed, interfaces, active: r.active, hint: optStr(r.hint) };
}

export const vpnServerOf = (r: VpnServerRecord): VpnServer => ({
  id: r.id, label: r.label, region: r.region, endpoint: r.endpoint, publicKey: r.public_key, latencyHintMs: r.latency_hint_ms,
});

export const networkApi = {
  wgLocalStatus: async (): Promise<WgLocalStatus> => wgStatusOf(await servers.call('wg_local_status')),
  wireGuardInstalled: async (): Promise<WireGuardInstall> => {
    const r = await servers.call('vpn_check_installed');
    return { installed: r.installed, binaryPath: optStr(r.binary_path), version: optStr(r.version) };
  },
  vpnServers: async (): Promise<VpnServer[]> => (await servers.call('vpn_list_quenzo_servers')).map(vpnServerOf),
  /** The address of the WireGuard installation page; nothing is opened. */
  wireGuardInstallPage: (): Promise<string> => servers.call('vpn_install_wireguard'),
  localIp: async (): Promise<LocalIp> => {
    const r = await servers.call('network_local_ip');
    return { ipv4: optStr(r.ipv4), ipv6: optStr(r.ipv6) };
  },
  turnStatus: (): Promise<TurnStatus> => servers.call('turn_server_status'),
  turnStart: (cfg: TurnConfig): Promise<TurnStatus> => servers.call('turn_server_start', { cfg }),
  turnStop: (): Promise<TurnStatus> => servers.call('turn_server_stop'),
};
