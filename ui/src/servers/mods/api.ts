// Commands of the mod manager: the CurseForge key and catalogue, and the mods
// folder of this machine (its mods, their manifests and config files).
import type { ToolsCommand } from '../../generated/tools';
import { commandsOf } from '../../shell/bridge/calls';
import { cfModsFromRows, cfResolvedFromRows, type CfMod, type CfResolved } from './curseforge';

const tools = commandsOf<ToolsCommand>();
type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const pick = (r: Row, camel: string) => (camel in r ? r[camel] : r[camel.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)]);
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]).filter((r) => r && typeof r === 'object') : []);

export interface LocalMod { fileName: string; sizeBytes: number; disabled: boolean; installedPath: string }
export interface JarMetadata { loader: string; displayName: string; modId: string; version: string; authors: string[]; description: string; dependencies: string[]; website: string }
export interface ConfigEntry { relPath: string; isDir: boolean; sizeBytes: number }
export interface InstallRequest { modId: number; fileId: number; fileName: string; downloadUrl: string; modName: string }

const list = (v: unknown): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === 'string' ? x : JSON.stringify(x))) : typeof v === 'string' && v ? [v] : []);

export const modsApi = {
  cfKeyStatus: async (): Promise<boolean> => (await tools.call<unknown>('cf_api_key_status')) === true,
  cfKeySet: (apiKey: string) => tools.call<unknown>('cf_api_key_set', { apiKey }),
  cfSearch: async (query: string, gameVersion: string | null, modLoader: string | null, page = 0): Promise<CfMod[]> =>
    cfModsFromRows(await tools.call<unknown>('cf_search_mods', { query, gameVersion, modLoader, page })),
  cfDependencies: async (modId: number, gameVersion: string, modLoader: string | null): Promise<CfResolved[]> =>
    cfResolvedFromRows(await tools.call<unknown>('cf_mod_dependencies_recursive', { modId, gameVersion, modLoader })),

  installToLocal: async (requests: InstallRequest[]): Promise<{ installed: number; skipped: number; modsDir: string }> => {
    const r = ((await tools.call<unknown>('mods_install_to_local', { requests })) ?? {}) as Row;
    const count = (v: unknown) => (Array.isArray(v) ? v.length : num(v));
    return { installed: count(r.installed), skipped: count(r.skipped), modsDir: str(pick(r, 'modsDir')) };
  },
  listLocal: async (): Promise<LocalMod[]> =>
    rows(await tools.call<unknown>('mods_list_installed_local')).map((r) => ({
      fileName: str(pick(r, 'fileName')), sizeBytes: num(pick(r, 'sizeBytes')), disabled: r.disabled === true, installedPath: str(pick(r, 'installedPath')),
    })),
  localModsDir: async (): Promise<string> => str(await tools.call<unknown>('mods_local_mods_dir')),
  toggleLocal: async (fileName: string): Promise<{ fileName: string; disabled: boolean }> => {
    const r = ((await tools.call<unknown>('mods_toggle_local', { fileName })) ?? {}) as Row;
    return { fileName: str(pick(r, 'fileName')) || fileName, disabled: r.disabled === true };
  },
  deleteLocal: (fileName: string) => tools.call<unknown>('mods_delete_local', { fileName }),
  jarMetadata: async (fileName: string): Promise<JarMetadata> => {
    const r = ((await tools.call<unknown>('mods_jar_metadata_local', { fileName })) ?? {}) as Row;
    return {
      loader: str(r.loader), displayName: str(pick(r, 'displayName')), modId: str(pick(r, 'modId')), version: str(r.version),
      authors: list(r.authors), description: str(r.description), dependencies: list(r.dependencies), website: str(r.website),
    };
  },
  configList: async (subDir: string | null): Promise<ConfigEntry[]> =>
    rows(await tools.call<unknown>('mods_local_config_list', { subDir })).map((r) => ({ relPath: str(pick(r, 'relPath')), isDir: pick(r, 'isDir') === true, sizeBytes: num(pick(r, 'sizeBytes')) })),
  configRead: async (relPath: string): Promise<string> => {
    const r = ((await tools.call<unknown>('mods_local_config_read', { relPath })) ?? {}) as Row;
    return str(r.content);
  },
  configWrite: (relPath: string, content: string) => tools.call<unknown>('mods_local_config_write', { relPath, content }),
};
