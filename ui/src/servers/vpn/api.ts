// Commands of the private network: the WireGuard key pair (the private key
// stays in the back end's credential store), the tunnel file and the tunnel,
// its traffic, and the machine's WireGuard interfaces. Only the peer request
// acts for the signed-in user; the rest act on this machine for whoever is
// at it.
import type { ServersCommand } from '../../generated/servers';
import { commandsOf } from '../../shell/bridge/calls';
import { VPN_STATUSES, type PeerRecord, type VpnStatus } from './logic';

const servers = commandsOf<ServersCommand>();
type Row = Record<string, unknown>;

export interface TunnelState { status: VpnStatus; ip: string | null; rxBytes: number; txBytes: number }
export interface TunnelStats { ip: string | null; rxBytes: number; txBytes: number }
export interface WgLocalStatus { installed: boolean; interfaces: { interface: string; ip: string }[]; active: boolean; hint: string | null }
export interface PeerConfig { serverPublicKey: string; endpoint: string; clientIp: string; allowedIps: string; dns: string | null; keepalive: number | null }

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const optStr = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const statusOf = (v: unknown): VpnStatus => (VPN_STATUSES.includes(v as VpnStatus) ? (v as VpnStatus) : 'disconnected');
const rowOf = (v: unknown): Row => (v && typeof v === 'object' ? (v as Row) : {});

export const tunnelStateFromRow = (r: Row): TunnelState => ({ status: statusOf(r.status), ip: optStr(r.ip), rxBytes: count(r.rx_bytes), txBytes: count(r.tx_bytes) });

export function wgStatusFromRow(r: Row): WgLocalStatus {
  const interfaces = (Array.isArray(r.interfaces) ? r.interfaces : []).map(rowOf).map((i) => ({ interface: str(i.interface), ip: str(i.ip) }));
  return { installed: r.installed === true, interfaces, active: r.active === true, hint: optStr(r.hint) };
}

export const vpnApi = {
  /** A new key pair; only its public half is kept. */
  generateKeypair: async (): Promise<string> => str(rowOf(await servers.call<unknown>('vpn_generate_keypair')).public_key),
  publicKey: async (): Promise<string | null> => optStr(await servers.call<unknown>('vpn_get_public_key')),
  requestPeerConfig: async (token: string, publicKey: string): Promise<PeerConfig> => {
    const r = rowOf(await servers.call<unknown>('vpn_request_peer_config', { token, publicKey }));
    return {
      serverPublicKey: str(r.server_public_key), endpoint: str(r.endpoint), clientIp: str(r.client_ip), allowedIps: str(r.allowed_ips),
      dns: optStr(r.dns), keepalive: typeof r.keepalive === 'number' ? r.keepalive : null,
    };
  },
  /** Writes the tunnel file; answers its path. */
  saveConfig: async (peer: PeerRecord): Promise<string> => str(await servers.call<unknown>('vpn_save_config', { peer })),
  start: () => servers.call<unknown>('vpn_start'),
  stop: () => servers.call<unknown>('vpn_stop'),
  status: async (): Promise<TunnelState> => tunnelStateFromRow(rowOf(await servers.call<unknown>('vpn_get_status'))),
  stats: async (): Promise<TunnelStats> => {
    const r = rowOf(await servers.call<unknown>('vpn_get_stats'));
    return { ip: optStr(r.ip), rxBytes: count(r.rx_bytes), txBytes: count(r.tx_bytes) };
  },
  wgLocalStatus: async (): Promise<WgLocalStatus> => wgStatusFromRow(rowOf(await servers.call<unknown>('wg_local_status'))),
};
