// The ICE servers every peer connection of the voice engine and of the live
// sessions is created with. The maker's STUN and TURN relay are deployment
// settings given at build time (VITE_QZN_RELAY_*); without them only the
// public STUN server is offered, and an empty VITE_QZN_PUBLIC_STUN_URL leaves
// that one out too (host candidates still connect peers on one network). The
// user's own relay (./turnRelay.ts) comes right after the public server.
import { turnRelaySettings, type TurnRelaySettings } from './turnRelay';

type Env = Record<string, string | undefined>;

const readEnv = (): Env => ((import.meta as { env?: Env }).env ?? {}) as Env;

export interface IceSettings {
  publicStun: string;
  relayHost: string;
  relayPort: number;
  relayUsername: string;
  relayCredential: string;
}

export const DEFAULT_PUBLIC_STUN = 'stun:stun.l.google.com:19302';

export function iceSettings(env: Env = readEnv()): IceSettings {
  const port = Number(env.VITE_QZN_RELAY_PORT);
  return {
    publicStun: (env.VITE_QZN_PUBLIC_STUN_URL ?? DEFAULT_PUBLIC_STUN).trim(),
    relayHost: (env.VITE_QZN_RELAY_HOST ?? '').trim(),
    relayPort: Number.isInteger(port) && port > 0 && port < 65536 ? port : 3478,
    relayUsername: env.VITE_QZN_RELAY_USERNAME ?? '',
    relayCredential: env.VITE_QZN_RELAY_CREDENTIAL ?? '',
  };
}

const RELAY_TIERS = new Set(['official', 'owner', 'contributor']);

/** The part of the user's relay settings the list needs. */
export type OwnRelay = Pick<TurnRelaySettings, 'enabled' | 'host' | 'port' | 'username' | 'credential'>;

/** "host:port" for an ICE address: an IPv6 literal goes in brackets. Null for
 *  a host an address cannot carry, which would make the browser refuse the
 *  whole list and with it the peer connection. */
export function relayAddress(host: string, port: number): string | null {
  const h = host.trim();
  if (/^[A-Za-z0-9.-]+$/.test(h)) return `${h}:${port}`;
  if (/^\[?[0-9A-Fa-f:.]+\]?$/.test(h) && h.includes(':')) return `[${h.replace(/^\[|\]$/g, '')}]:${port}`;
  return null;
}

/** The list, in order: the public STUN server; the user's own relay (STUN,
 *  then TURN over UDP and TCP) while its settings are enabled; the maker's
 *  STUN server; and the maker's TURN relay (UDP and TCP) for voice or for the
 *  tiers that get it elsewhere. */
export function iceServers(
  options: { voice?: boolean; tier?: string | null } = {},
  s: IceSettings = iceSettings(),
  own: OwnRelay = turnRelaySettings(),
): RTCIceServer[] {
  const out: RTCIceServer[] = [];
  if (s.publicStun) out.push({ urls: s.publicStun });
  const mine = own.enabled ? relayAddress(own.host, own.port) : null;
  if (mine) {
    out.push({ urls: `stun:${mine}` });
    out.push({ urls: [`turn:${mine}?transport=udp`, `turn:${mine}?transport=tcp`], username: own.username, credential: own.credential });
  }
  if (s.relayHost) {
    const at = `${s.relayHost}:${s.relayPort}`;
    out.push({ urls: `stun:${at}` });
    if ((options.voice || RELAY_TIERS.has(options.tier ?? '')) && s.relayUsername && s.relayCredential) {
      out.push({ urls: [`turn:${at}?transport=udp`, `turn:${at}?transport=tcp`], username: s.relayUsername, credential: s.relayCredential });
    }
  }
  return out;
}
