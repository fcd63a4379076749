// The private network's rules: what a peer preset holds and how the add form
// checks it, the peer record the back end writes the tunnel file from, the
// byte counts shown while connected, and the address a local-server party's
// members connect to.
import { localId } from '../docker/logic';
import { catalogueGamePort, gameKeyForSlug } from '../install/presets';

export const MAX_PRESETS = 20;
export const DEFAULT_ALLOWED_IPS = '0.0.0.0/0';
export const DEFAULT_KEEPALIVE = '25';
/** WireGuard's keepalive is a 16-bit count of seconds: the back end refuses more. */
export const MAX_KEEPALIVE = 65535;

export type VpnStatus = 'disconnected' | 'connecting' | 'connected' | 'error';
export const VPN_STATUSES: readonly VpnStatus[] = ['disconnected', 'connecting', 'connected', 'error'];

export interface VpnPreset {
  id: string;
  label: string;
  serverPublicKey: string;
  endpoint: string;
  clientIp: string;
  allowedIps: string;
  dns: string | null;
  keepalive: number | null;
  createdAt: number;
}

/** What the add form holds, as typed. */
export interface PresetDraft {
  label: string;
  endpoint: string;
  serverPublicKey: string;
  clientIp: string;
  allowedIps: string;
  dns: string;
  keepalive: string;
}

export const emptyDraft = (): PresetDraft => ({ label: '', endpoint: '', serverPublicKey: '', clientIp: '', allowedIps: DEFAULT_ALLOWED_IPS, dns: '', keepalive: DEFAULT_KEEPALIVE });

/** The record `vpn_save_config` takes as `peer`. */
export interface PeerRecord {
  server_public_key: string;
  endpoint: string;
  client_ip: string;
  allowed_ips: string;
  dns?: string;
  keepalive?: number;
}

export const presetId = (now = Date.now()) => localId('vpnpeer', now);

/** A host or address without spaces, a colon and a port. */
export const isEndpoint = (v: string) => /^\S+:\d+$/.test(v.trim());
/** Four dotted numbers, a slash and a prefix length. */
export const isClientCidr = (v: string) => /^\d{1,3}(\.\d{1,3}){3}\/\d{1,2}$/.test(v.trim());
export const isKeepalive = (v: string) => /^\d*$/.test(v.trim()) && (v.trim() === '' || Number(v.trim()) <= MAX_KEEPALIVE);

export type DraftField = 'label' | 'endpoint' | 'serverPublicKey' | 'clientIp' | 'allowedIps' | 'keepalive';

/** The fields of the draft that keep it from being saved. */
export function draftProblems(d: PresetDraft): DraftField[] {
  const out: DraftField[] = [];
  if (!d.label.trim()) out.push('label');
  if (!isEndpoint(d.endpoint)) out.push('endpoint');
  if (!d.serverPublicKey.trim()) out.push('serverPublicKey');
  if (!isClientCidr(d.clientIp)) out.push('clientIp');
  if (!d.allowedIps.trim()) out.push('allowedIps');
  if (!isKeepalive(d.keepalive)) out.push('keepalive');
  return out;
}

export const canSaveDraft = (d: PresetDraft, presetCount: number) => presetCount < MAX_PRESETS && draftProblems(d).length === 0;

/** The preset fields of a valid draft: values trimmed, an empty DNS null, the keepalive a whole number or null. */
export function presetFromDraft(d: PresetDraft): Omit<VpnPreset, 'id' | 'createdAt'> {
  const keepalive = d.keepalive.trim();
  return {
    label: d.label.trim(),
    endpoint: d.endpoint.trim(),
    serverPublicKey: d.serverPublicKey.trim(),
    clientIp: d.clientIp.trim(),
    allowedIps: d.allowedIps.trim(),
    dns: d.dns.trim() || null,
    keepalive: keepalive === '' ? null : parseInt(keepalive, 10),
  };
}

/** The peer record of a preset: DNS only when it has text (sent trimmed), the keepalive only when it is a number. */
export function peerRecordOf(p: VpnPreset): PeerRecord {
  const peer: PeerRecord = { server_public_key: p.serverPublicKey, endpoint: p.endpoint, client_ip: p.clientIp, allowed_ips: p.allowedIps };
  const dns = typeof p.dns === 'string' ? p.dns.trim() : '';
  if (dns) peer.dns = dns;
  if (typeof p.keepalive === 'number' && Number.isFinite(p.keepalive)) peer.keepalive = p.keepalive;
  return peer;
}

/** Newest last; past the bound the oldest go. */
export const keepLastPresets = (list: VpnPreset[]) => list.slice(-MAX_PRESETS);

const text = (v: unknown) => (typeof v === 'string' ? v : null);

/** A stored preset read back, or null when it lacks what a tunnel needs. */
export function presetFromStorage(v: unknown): VpnPreset | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  const fields = [r.id, r.label, r.serverPublicKey, r.endpoint, r.clientIp, r.allowedIps].map(text);
  if (fields.some((f) => f === null)) return null;
  const [id, label, serverPublicKey, endpoint, clientIp, allowedIps] = fields as string[];
  const keepalive = typeof r.keepalive === 'number' && Number.isInteger(r.keepalive) && r.keepalive >= 0 ? r.keepalive : null;
  return { id, label, serverPublicKey, endpoint, clientIp, allowedIps, dns: text(r.dns), keepalive, createdAt: typeof r.createdAt === 'number' ? r.createdAt : 0 };
}

/** What storage held, as the store keeps it: well-formed presets, the last
 *  20 of them, and an active id only when it still names one. */
export function restoredPresets(presets: unknown, activeId: unknown): { presets: VpnPreset[]; activePresetId: string | null } {
  const list = keepLastPresets((Array.isArray(presets) ? presets : []).map(presetFromStorage).filter((p): p is VpnPreset => p !== null));
  const active = typeof activeId === 'string' && list.some((p) => p.id === activeId) ? activeId : null;
  return { presets: list, activePresetId: active };
}

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** Bytes by 1024 in B, KB, MB, GB or TB; one decimal below 10 (whole bytes always). */
export function formatBytes(bytes: number): string {
  let v = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  let i = 0;
  while (v >= 1024 && i < UNITS.length - 1) {
    v /= 1024;
    i++;
  }
  if (i > 0 && v < 10) {
    // 9.96 KB rounds to 10.0: shown as the whole 10 KB.
    const one = Math.round(v * 10) / 10;
    return one < 10 ? `${one.toFixed(1)} ${UNITS[i]}` : `10 ${UNITS[i]}`;
  }
  return `${Math.round(v)} ${UNITS[i]}`;
}

/** The machine's tunnel address: the first listed interface that has one. */
export function tunnelIpOf(interfaces: { ip: string }[]): string | null {
  return interfaces.map((i) => i.ip.trim()).find(Boolean) ?? null;
}

const PORT = /^\d{1,5}$/;
const portOf = (v: string | undefined | null): number | null => {
  const t = (v ?? '').trim();
  const n = PORT.test(t) ? Number(t) : NaN;
  return n >= 1 && n <= 65535 ? n : null;
};

/** The port after the last colon of a "host:port" text. */
export const connectionPort = (info: string | null | undefined) => {
  const t = (info ?? '').trim();
  const at = t.lastIndexOf(':');
  return at < 0 ? null : portOf(t.slice(at + 1));
};

/** The game port members use: the recorded install's `port` or
 *  `server_port`, else the catalogue's port for the party's game, else the
 *  port of the party's connection address. */
export function gamePortOf(installVars: Record<string, string> | null | undefined, gameSlug: string | null | undefined, connectionInfo: string | null | undefined): number | null {
  return portOf(installVars?.port) ?? portOf(installVars?.server_port) ?? catalogueGamePort(gameKeyForSlug(gameSlug)) ?? connectionPort(connectionInfo);
}

/** The address the banner offers: the tunnel IP with the game port (the IP
 *  alone when no port is known). */
export function memberAddress(ip: string, port: number | null): string {
  return port === null ? ip : `${ip}:${port}`;
}

/** What the local-server banner offers once the tunnel is known: on the
 *  host's machine its own tunnel IP with the game port; on a member's, the
 *  address the host recorded for the party (the member's own tunnel IP is
 *  not where the server runs), empty when the host recorded none. Null
 *  when the tunnel is down. */
export function bannerAddress(o: {
  tunnelIp: string | null;
  isHost: boolean;
  installVars?: Record<string, string> | null;
  gameSlug: string | null;
  connectionInfo: string | null;
}): string | null {
  if (!o.tunnelIp) return null;
  if (!o.isHost) return o.connectionInfo?.trim() || '';
  return memberAddress(o.tunnelIp, gamePortOf(o.installVars, o.gameSlug, o.connectionInfo));
}
