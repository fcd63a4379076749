// Commands of the mod manager: the CurseForge key and catalogue, and the mods
// folder of this machine (its mods, their manifests and config files). The
// arguments and replies are the commands' records (generated/tools.records.ts),
// read by their strict decoders.
import {
  TOOLS_REPLY_DECODERS,
  type LocalModFile,
  type ModJarMetadata,
  type ModsConfigEntry,
  type ToolsCommandTypes,
} from '../../generated/tools.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import { cfResolvedOf, type CfMod, type CfResolved } from './curseforge';

const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);

export type LocalMod = LocalModFile;
/** A jar's manifest; a field the jar does not give is null (the details panel shows nothing for it). */
export type JarMetadata = ModJarMetadata;
export type ConfigEntry = ModsConfigEntry;
export interface InstallRequest { modId: number; fileId: number; fileName: string; downloadUrl: string; modName: string }

export const modsApi = {
  cfKeyStatus: (): Promise<boolean> => tools.call('cf_api_key_status'),
  cfKeySet: (apiKey: string) => tools.call('cf_api_key_set', { apiKey }),
  cfSearch: (query: string, gameVersion: string | null, modLoader: string | null, page = 0): Promise<CfMod[]> =>
    tools.call('cf_search_mods', { query, gameVersion, modLoader, page }),
  cfDependencies: async (modId: number, gameVersion: string, modLoader: string | null): Promise<CfResolved[]> =>
    (await tools.call('cf_mod_dependencies_recursive', { modId, gameVersion, modLoader })).map(cfResolvedOf),

  installToLocal: async (requests: InstallRequest[]): Promise<{ installed: number; skipped: number; modsDir: string }> => {
    const r = await tools.call('mods_install_to_local', { requests });
    return { installed: r.installed.length, skipped: r.skipped.length, modsDir: r.modsDir };
  },
  listLocal: (): Promise<LocalMod[]> => tools.call('mods_list_installed_local'),
  localModsDir: (): Promise<string> => tools.call('mods_local_mods_dir'),
  toggleLocal: (fileName: string): Promise<LocalMod> => tools.call('mods_toggle_local', { fileName }),
  deleteLocal: (fileName: string) => tools.call('mods_delete_local', { fileName }),
  jarMetadata: (fileName: string): Promise<JarMetadata> => tools.call('mods_jar_metadata_local', { fileName }),
  configList: (subDir: string | null): Promise<ConfigEntry[]> => tools.call('mods_local_config_list', { subDir }),
  configRead: async (relPath: string): Promise<string> => (await tools.call('mods_local_config_read', { relPath })).content,
  configWrite: (relPath: string, content: string) => tools.call('mods_local_config_write', { relPath, content }),
};
