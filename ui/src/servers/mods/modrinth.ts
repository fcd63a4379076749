// The Modrinth side of the mod manager: search and version addresses, the jar
// a version installs, the folder it goes to, and the readers of the answers.
import { interfaceLocale } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { modsConfig } from './config';
import type { PartySftpConfig } from '../tools/types';

export const MOD_LOADERS = ['fabric', 'forge', 'neoforge', 'quilt'] as const;
export const PLUGIN_LOADERS = ['paper', 'spigot', 'bukkit', 'purpur'] as const;
export type Loader = (typeof MOD_LOADERS)[number] | (typeof PLUGIN_LOADERS)[number];
export const LOADERS: readonly Loader[] = [...MOD_LOADERS, ...PLUGIN_LOADERS];

export const isPluginLoader = (loader: string) => (PLUGIN_LOADERS as readonly string[]).includes(loader);
/** Where a jar goes on the server: plugins/ for plugin servers, else mods/. */
export const targetFolder = (loader: string) => (isPluginLoader(loader) ? 'plugins/' : 'mods/');

/** The header every request to the catalogue carries. */
export const USER_AGENT = 'Qu3nzo/1.0 (https://qu3nzo.app/contact)';
export const SEARCH_DEBOUNCE_MS = 400;

export function searchUrl(query: string, loader: string, gameVersion: string): string {
  const facets: string[][] = [[`project_type:${isPluginLoader(loader) ? 'plugin' : 'mod'}`], [`categories:${loader}`]];
  if (gameVersion.trim()) facets.push([`versions:${gameVersion.trim()}`]);
  const q = new URLSearchParams({ query: query.trim(), facets: JSON.stringify(facets), limit: '20', index: 'relevance' });
  return `${modsConfig().modrinthApi}/search?${q.toString()}`;
}

export function versionsUrl(projectId: string, loader: string, gameVersion: string): string {
  const q = new URLSearchParams({ loaders: JSON.stringify([loader]) });
  if (gameVersion.trim()) q.set('game_versions', JSON.stringify([gameVersion.trim()]));
  return `${modsConfig().modrinthApi}/project/${encodeURIComponent(projectId)}/version?${q.toString()}`;
}

export interface ModHit {
  projectId: string;
  slug: string;
  title: string;
  description: string;
  downloads: number;
  iconUrl: string | null;
}

export interface ModFile {
  url: string;
  filename: string;
  primary: boolean;
  size: number;
}

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function hitsFromSearch(raw: unknown): ModHit[] {
  const hits = raw && typeof raw === 'object' && Array.isArray((raw as Row).hits) ? ((raw as Row).hits as Row[]) : [];
  return hits
    .filter((h) => h && typeof h === 'object' && str(h.project_id))
    .map((h) => ({
      projectId: str(h.project_id),
      slug: str(h.slug),
      title: str(h.title) || str(h.slug),
      description: str(h.description),
      downloads: typeof h.downloads === 'number' ? h.downloads : 0,
      iconUrl: str(h.icon_url) || null,
    }));
}

export type JarPick = { ok: true; file: ModFile } | { ok: false; error: string };

/** The first compatible version's primary .jar, else its first .jar. */
export function pickJar(versions: unknown): JarPick {
  const list = Array.isArray(versions) ? (versions as Row[]) : [];
  const first = list.find((v) => v && typeof v === 'object');
  if (!first) return { ok: false, error: tr('srvMods.noVersion', 'Aucune version compatible') };
  const files = (Array.isArray(first.files) ? (first.files as Row[]) : [])
    .filter((f) => f && typeof f === 'object')
    .map((f): ModFile => ({ url: str(f.url), filename: str(f.filename), primary: f.primary === true, size: typeof f.size === 'number' ? f.size : 0 }))
    .filter((f) => f.url && f.filename.toLowerCase().endsWith('.jar'));
  const file = files.find((f) => f.primary) ?? files[0];
  return file ? { ok: true, file } : { ok: false, error: tr('srvMods.noJar', 'Pas de JAR primary') };
}

/** Why a mod cannot be installed on the server, or null when it can. */
export function sftpInstallBlock(config: PartySftpConfig | null): string | null {
  if (!config) return tr('srvMods.sftpFirst', "Configure d'abord ta connexion SFTP dans l'onglet FTP.");
  if (config.protocol !== 'sftp') return tr('srvMods.ftpUnsupported', 'Install via FTP/FTPS pas encore supporté — bascule en SFTP.');
  if (!config.hasPassword) return tr('srvMods.noPassword', "Le mot de passe SFTP n'est pas enregistré.");
  return null;
}

export function sizeText(bytes: number): string {
  const one = new Intl.NumberFormat(interfaceLocale(), { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  if (bytes >= 1024 * 1024) return tr('srvMods.size.mb', '{{n}} Mo', { n: one.format(bytes / (1024 * 1024)) });
  if (bytes >= 1024) return tr('srvMods.size.kb', '{{n}} Ko', { n: Math.round(bytes / 1024) });
  return tr('srvMods.size.b', '{{n}} o', { n: bytes });
}

export async function fetchJson(url: string, signal?: AbortSignal): Promise<unknown> {
  const res = await fetch(url, { headers: { Accept: 'application/json', 'User-Agent': USER_AGENT }, signal });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.json();
}
