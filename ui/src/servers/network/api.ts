// Commands of the machine's network: the local WireGuard tunnels, the system
// WireGuard program and the maker's VPN servers, the local addresses, and the
// TURN relay that runs inside the client. None needs a session. Replies come
// back in the back end's snake_case and are read into the screens' shapes.
import type { ServersCommand } from '../../generated/servers';
import { commandsOf } from '../../shell/bridge/calls';

const servers = commandsOf<ServersCommand>();
type Row = Record<string, unknown>;

export interface WgInterface { name: string; ip: string }
export interface WgLocalStatus { installed: boolean; interfaces: WgInterface[]; active: boolean; hint: string | null }
export interface WireGuardInstall { installed: boolean; binaryPath: string | null; version: string | null }
export interface VpnServer { id: string; label: string; region: string; endpoint: string; publicKey: string; latencyHintMs: number | null }
export interface LocalIp { ipv4: string | null; ipv6: string | null }
/** The relay as the back end reports it; `error` is its last failure. */
export interface TurnStatus { running: boolean; bound_addr: string | null; realm: string | null; error: string | null }
/** What the relay is started with. */
export interface TurnConfig { host: string; bindHost: string; port: number; username: string; credential: string }

const str = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const optStr = (v: unknown): string | null => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v.filter((r) => r && typeof r === 'object') as Row[]) : []);
const record = (v: unknown): Row => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : {});

export const STOPPED_RELAY: TurnStatus = { running: false, bound_addr: null, realm: null, error: null };

export function turnStatusOf(v: unknown): TurnStatus {
  const r = record(v);
  return { running: r.running === true, bound_addr: optStr(r.bound_addr), realm: optStr(r.realm), error: optStr(r.error) };
}

export function wgStatusOf(v: unknown): WgLocalStatus {
  const r = record(v);
  const interfaces = rows(r.interfaces).map((i) => ({ name: str(i.interface), ip: str(i.ip).trim() })).filter((i) => i.name !== '');
  return { installed: r.installed === true, interfaces, active: r.active === true, hint: optStr(r.hint) };
}

export function vpnServerOf(r: Row): VpnServer {
  const latency = Number(r.latency_hint_ms);
  return {
    id: str(r.id), label: str(r.label), region: str(r.region), endpoint: str(r.endpoint), publicKey: str(r.public_key),
    latencyHintMs: r.latency_hint_ms === null || r.latency_hint_ms === undefined || !Number.isFinite(latency) ? null : latency,
  };
}

export const networkApi = {
  wgLocalStatus: async (): Promise<WgLocalStatus> => wgStatusOf(await servers.call<unknown>('wg_local_status')),
  wireGuardInstalled: async (): Promise<WireGuardInstall> => {
    const r = record(await servers.call<unknown>('vpn_check_installed'));
    return { installed: r.installed === true, binaryPath: optStr(r.binary_path), version: optStr(r.version) };
  },
  vpnServers: async (): Promise<VpnServer[]> => rows(await servers.call<unknown>('vpn_list_quenzo_servers')).map(vpnServerOf),
  /** The address of the WireGuard installation page; nothing is opened. */
  wireGuardInstallPage: async (): Promise<string> => str(await servers.call<unknown>('vpn_install_wireguard')),
  localIp: async (): Promise<LocalIp> => {
    const r = record(await servers.call<unknown>('network_local_ip'));
    return { ipv4: optStr(r.ipv4), ipv6: optStr(r.ipv6) };
  },
  turnStatus: async (): Promise<TurnStatus> => turnStatusOf(await servers.call<unknown>('turn_server_status')),
  turnStart: async (cfg: TurnConfig): Promise<TurnStatus> => turnStatusOf(await servers.call<unknown>('turn_server_start', { cfg })),
  turnStop: async (): Promise<TurnStatus> => turnStatusOf(await servers.call<unknown>('turn_server_stop')),
};
