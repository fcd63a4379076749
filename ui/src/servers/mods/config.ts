// Where the mod manager reaches the public mod catalogue and the CurseForge
// key console. A deployment may point them elsewhere at build time
// (VITE_QZN_MODRINTH_API, VITE_QZN_CURSEFORGE_CONSOLE); tests replace them
// with setModsConfig.
export interface ModsConfig {
  /** The Modrinth API root (search, project versions). */
  modrinthApi: string;
  /** Where a CurseForge API key is made. */
  curseforgeConsole: string;
}

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

const defaults: ModsConfig = {
  modrinthApi: (env.VITE_QZN_MODRINTH_API || 'https://api.modrinth.com/v2').trim().replace(/\/+$/, ''),
  curseforgeConsole: (env.VITE_QZN_CURSEFORGE_CONSOLE || 'https://console.curseforge.com/').trim(),
};

let current: ModsConfig = { ...defaults };

export const modsConfig = (): ModsConfig => current;

export function setModsConfig(patch: Partial<ModsConfig> | null) {
  current = patch === null ? { ...defaults } : { ...current, ...patch };
}
