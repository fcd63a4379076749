// Rules of the Docker screens that hold no state: the deployment wizard's
// checks, image references, local ids, the snapshot list's bound, archive
// names, relative times and the game links of announced servers.
import type { DockerContainer, DockerImage, DockerRunOpts, DiscoveredServer } from './api';
import { timeAgo } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { CATALOG, type CatalogEntry, type CatalogEnv } from './catalog';

export const PRODUCT = 'Qu3nzo';
export const PRODUCT_PREFIX = 'qu3nzo';
export const RESTART_POLICIES = ['unless-stopped', 'always', 'on-failure', 'no'] as const;
export type RestartPolicy = (typeof RESTART_POLICIES)[number];
export const SNAPSHOTS_KEPT = 50;

export const NAME_REQUIRED = 'Le nom est requis';
export const NAME_CHARS = 'Caractères autorisés : lettres, chiffres, _ . -';
export const PORTS_REQUIRED = 'Tous les ports doivent avoir un host et un container';

/** The wizard's default container name: the product prefix and the
 *  catalogue id, lower-cased, with anything outside a–z, 0–9, _ . - turned
 *  into hyphens, hyphens trimmed, at most 60 characters. */
export function defaultContainerName(catalogId: string): string {
  const raw = `${PRODUCT_PREFIX}-${catalogId}`.toLowerCase().replace(/[^a-z0-9_.-]/g, '-');
  return raw.replace(/^-+|-+$/g, '').slice(0, 60).replace(/-+$/, '');
}

/** Null when the container name can be used, else the text to show. A
 *  leading hyphen is refused: the name would read as an option of docker. */
export function containerNameError(name: string): string | null {
  const n = name.trim();
  if (!n) return tr('srvDocker.nameRequired', NAME_REQUIRED);
  return /^[A-Za-z0-9][A-Za-z0-9_.-]*$/.test(n) ? null : tr('srvDocker.nameChars', NAME_CHARS);
}

export interface EnvRow { name: string; value: string; required: boolean; hint: string }
export interface PortRow { host: string; container: string; proto: 'tcp' | 'udp' }
export interface VolumeRow { host: string; mount: string }

export const envRowsOf = (env: CatalogEnv[]): EnvRow[] => env.map((e) => ({ name: e.name, value: e.default, required: e.required, hint: e.hint }));

/** "25565/tcp" or "2456-2457/udp" becomes host = container = the port part. */
export function portRowOf(spec: string): PortRow {
  const [port, proto] = spec.split('/');
  return { host: port.trim(), container: port.trim(), proto: proto?.trim().toLowerCase() === 'udp' ? 'udp' : 'tcp' };
}

export function envError(rows: EnvRow[]): string | null {
  const missing = rows.find((r) => r.required && r.name.trim() && !r.value.trim());
  return missing ? tr('srvDocker.varRequired', '« {{name}} » est requis', { name: missing.name.trim() }) : null;
}

/** A port, or a range of two ports joined by a hyphen, each 1 to 65535. */
export function validPortText(text: string): boolean {
  const parts = text.trim().split('-');
  if (parts.length > 2) return false;
  const nums = parts.map((p) => (/^\d{1,5}$/.test(p) ? Number(p) : NaN));
  if (nums.some((n) => !(n >= 1 && n <= 65535))) return false;
  return nums.length === 1 || nums[0] <= nums[1];
}

/** The host side may name an address: "127.0.0.1:25565". */
function validHostPort(text: string): boolean {
  const t = text.trim();
  const colon = t.lastIndexOf(':');
  if (colon < 0) return validPortText(t);
  return /^[0-9.]+$/.test(t.slice(0, colon)) && validPortText(t.slice(colon + 1));
}

export function portsError(rows: PortRow[]): string | null {
  return rows.every((r) => validHostPort(r.host) && validPortText(r.container)) ? null : tr('srvDocker.portsRequired', PORTS_REQUIRED);
}

/** The options sent to `docker_run`: empty variable names dropped, one
 *  volume only when both of its paths are filled. */
export function runOptsOf(image: string, name: string, restart: RestartPolicy, env: EnvRow[], ports: PortRow[], volume: VolumeRow): DockerRunOpts {
  return {
    image,
    name: name.trim(),
    env: env.filter((e) => e.name.trim()).map((e) => ({ name: e.name.trim(), value: e.value })),
    ports: ports.map((p) => ({ host: p.host.trim(), container: p.container.trim(), proto: p.proto })),
    volumes: volume.host.trim() && volume.mount.trim() ? [{ host: volume.host.trim(), mount: volume.mount.trim() }] : [],
    restart,
  };
}

/** "{n} Go RAM" from 1024 MB, else "{n} Mo RAM". */
export function ramLabel(mb: number): string {
  if (mb >= 1024) {
    const go = mb / 1024;
    return tr('srvDocker.ramGb', '{{n}} Go RAM', { n: Number.isInteger(go) ? go : go.toFixed(1) });
  }
  return tr('srvDocker.ramMb', '{{n}} Mo RAM', { n: mb });
}

/** Repository and tag of an image reference (tag "latest" when none; a
 *  colon before the last slash is a registry port, not a tag). */
export function splitImageRef(ref: string): { repository: string; tag: string } {
  const r = ref.trim();
  const slash = r.lastIndexOf('/');
  const colon = r.lastIndexOf(':');
  if (colon > slash) return { repository: r.slice(0, colon), tag: r.slice(colon + 1) || 'latest' };
  return { repository: r, tag: 'latest' };
}

export function hasLocalImage(ref: string, local: DockerImage[]): boolean {
  const { repository, tag } = splitImageRef(ref);
  return local.some((i) => i.repository === repository && (i.tag || 'latest') === tag);
}

export const imageRefOf = (i: DockerImage) => (i.tag && i.tag !== '<none>' ? `${i.repository}:${i.tag}` : i.repository);

export function matchesQuery(e: CatalogEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [e.name, e.game, e.image, ...e.tags].some((s) => s.toLowerCase().includes(q));
}

const randomBase36 = (n: number) => {
  let out = '';
  const bytes = new Uint8Array(n);
  crypto.getRandomValues(bytes);
  for (const b of bytes) out += (b % 36).toString(36);
  return out;
};

/** "{prefix}-{base36 time}-{5 random base36}": "snap-…" for snapshots, "job-…"
 *  for volume jobs, "vpnpeer-…" for the private network's peer presets. */
export const localId = (prefix: string, now = Date.now()) => `${prefix}-${now.toString(36)}-${randomBase36(5)}`;

/** Newest first, the oldest records past the bound dropped. */
export function withSnapshot<T>(list: T[], snap: T): T[] {
  return [snap, ...list].slice(0, SNAPSHOTS_KEPT);
}

/** The archive's default name: the reference with / and : made underscores. */
export const exportFileName = (ref: string) => `${ref.replace(/[/:]/g, '_')}.tar`;

export const todayTag = (d = new Date()) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** "à l’instant", minutes or hours ago, else the day, in the interface
 *  language; a dash for no time. */
export const relativeTime = (at: number | null, now = Date.now()): string => (at === null ? '—' : timeAgo(at, { now, dateAfterDays: 1 }));

export const serverAddress = (s: DiscoveredServer) => `${s.host === 'self' ? 'localhost' : s.host}:${s.publicPort}`;

const STEAM_GAMES = new Set(['Counter-Strike 2', 'CS:GO', 'Team Fortress 2', 'Valheim', "Don't Starve Together", 'Counter-Strike']);

/** The link that opens the game on the server, or null when it has none. */
export function joinLink(s: DiscoveredServer): string | null {
  const host = s.host === 'self' ? 'localhost' : s.host;
  if (s.gameLabel === 'Minecraft') return `minecraft://?addServer&name=${PRODUCT}&hostname=${host}&port=${s.publicPort}`;
  if (s.gameLabel === 'Minecraft Bedrock') return `minecraft://?addExternalServer=${PRODUCT}|${host}:${s.publicPort}`;
  if (STEAM_GAMES.has(s.gameLabel)) return `steam://connect/${host}:${s.publicPort}`;
  return null;
}

export const isRunning = (c: DockerContainer) => c.state === 'running';
export const containerName = (c: DockerContainer) => c.names.replace(/^\//, '').split(',')[0] || c.id.slice(0, 12);

/** The program's own game servers: named with its prefix, or run from an
 *  image of its library. */
export function isOwnServer(c: DockerContainer): boolean {
  if (containerName(c).toLowerCase().startsWith(PRODUCT_PREFIX)) return true;
  const { repository, tag } = splitImageRef(c.image);
  return CATALOG.some((e) => {
    const ref = splitImageRef(e.image);
    return ref.repository === repository && ref.tag === tag;
  });
}
