// Commands of the private network: the WireGuard key pair (the private key
// stays in the back end's credential store), the tunnel file and the tunnel,
// its traffic, and the machine's WireGuard interfaces. Only the peer request
// acts for the signed-in user; the rest act on this machine for whoever is
// at it.
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes, type VpnPeerConfig, type WgLocalStatus } from '../../generated/servers.records';
import { callCommand, typedCommandsOf } from '../../shell/bridge/calls';
import { VPN_STATUSES, type PeerRecord, type VpnStatus } from './logic';

export type { WgLocalStatus };

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);

export interface TunnelState { status: VpnStatus; ip: string | null; rxBytes: number; txBytes: number }
export interface TunnelStats { ip: string | null; rxBytes: number; txBytes: number }
export interface PeerConfig { serverPublicKey: string; endpoint: string; clientIp: string; allowedIps: string; dns: string | null; keepalive: number | null }

/** The tunnel's address is read from the tunnel file, which may hold an empty one: empty reads as none. */
const addressOf = (v: string | null) => v || null;
const statusOf = (v: string): VpnStatus => (VPN_STATUSES.includes(v as VpnStatus) ? (v as VpnStatus) : 'disconnected');

const tunnelStateFromRow = (r: { status: string; ip: string | null; rx_bytes: number; tx_bytes: number }): TunnelState => ({
  status: statusOf(r.status), ip: addressOf(r.ip), rxBytes: r.rx_bytes, txBytes: r.tx_bytes,
});

const peerConfigOf = (r: VpnPeerConfig): PeerConfig => ({
  serverPublicKey: r.server_public_key, endpoint: r.endpoint, clientIp: r.client_ip, allowedIps: r.allowed_ips, dns: r.dns, keepalive: r.keepalive,
});

export const vpnApi = {
  /** A new key pair; only its public half is kept. */
  generateKeypair: async (): Promise<string> => (await servers.call('vpn_generate_keypair')).public_key,
  publicKey: (): Promise<string | null> => servers.call('vpn_get_public_key'),
  /** The peer for `publicKey`, asked with the given session token. */
  requestPeerConfig: async (token: string, publicKey: string): Promise<PeerConfig> =>
    peerConfigOf(SERVERS_REPLY_DECODERS.vpn_request_peer_config(await callCommand('vpn_request_peer_config', { token, publicKey }), 'vpn_request_peer_config')),
  /** Writes the tunnel file; answers its path. */
  saveConfig: (peer: PeerRecord): Promise<string> => servers.call('vpn_save_config', { peer }),
  start: () => servers.call('vpn_start'),
  stop: () => servers.call('vpn_stop'),
  status: async (): Promise<TunnelState> => tunnelStateFromRow(await servers.call('vpn_get_status')),
  stats: async (): Promise<TunnelStats> => {
    const r = await servers.call('vpn_get_stats');
    return { ip: addressOf(r.ip), rxBytes: r.rx_bytes, txBytes: r.tx_bytes };
  },
  wgLocalStatus: (): Promise<WgLocalStatus> => servers.call('wg_local_status'),
};
