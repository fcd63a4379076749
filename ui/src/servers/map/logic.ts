// The web map of a Minecraft server (Dynmap or BlueMap): what the local
// detection found, and the address the map frame shows.
import type { WebMapFound } from '../../generated/servers.records';

export type MapKind = 'dynmap' | 'bluemap-mod' | 'bluemap-plugin' | 'none';

export interface MapDetection {
  kind: MapKind;
  host: string;
  port: number;
}

const KINDS: readonly MapKind[] = ['dynmap', 'bluemap-mod', 'bluemap-plugin', 'none'];

export const MAP_KIND_LABEL: Record<MapKind, string> = {
  dynmap: 'Dynmap',
  'bluemap-mod': 'BlueMap (mod)',
  'bluemap-plugin': 'BlueMap (plugin)',
  none: 'Aucune',
};

/** The screen's detection: a kind it does not know reads as none. */
export function detectionFromRow(r: WebMapFound): MapDetection {
  const kind = KINDS.includes(r.kind as MapKind) ? (r.kind as MapKind) : 'none';
  return { kind, host: r.host, port: r.port };
}

export const hasMap = (d: MapDetection | null): d is MapDetection => !!d && d.kind !== 'none' && d.port > 0 && d.port < 65536;

/** Letters, digits, dot, underscore and hyphen, or a bracketed IPv6 address. */
export const isMapHost = (host: string) => /^[A-Za-z0-9._-]+$/.test(host) || /^\[[0-9A-Fa-f:.]+\]$/.test(host);

/** The host part of a party's "host:port" connection address. */
export function hostOfAddress(address: string | null | undefined): string {
  const a = (address ?? '').trim();
  if (!a) return '';
  if (a.startsWith('[')) {
    const end = a.indexOf(']');
    return end > 0 ? a.slice(0, end + 1) : '';
  }
  const colon = a.lastIndexOf(':');
  return colon > 0 ? a.slice(0, colon) : a;
}

/** The map's address: the typed host first, then the remote server's, then
 *  the detected one, with the detected port; null when the host is not a
 *  plain name or address. */
export function mapUrl(override: string, remoteHost: string, detection: MapDetection): string | null {
  const host = [override, remoteHost, detection.host].map((h) => h.trim()).find((h) => h !== '') ?? '';
  if (!isMapHost(host) || !(detection.port > 0 && detection.port < 65536)) return null;
  return `http://${host}:${detection.port}/`;
}
