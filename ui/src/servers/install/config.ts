// Where the install form reads Minecraft version lists. The deployment may
// point them elsewhere at build time (VITE_QZN_*); tests replace them with
// setInstallConfig.
export interface InstallConfig {
  /** Mojang's version manifest (vanilla and the loaders without a list of their own). */
  minecraftVersionManifest: string;
  /** Paper's project API: JSON with `versions`. */
  paperProject: string;
  /** Purpur's project API: JSON with `versions`. */
  purpurProject: string;
  /** Fabric's game versions: [{version, stable}]. */
  fabricGameVersions: string;
  /** Quilt's game versions: [{version, stable}]. */
  quiltGameVersions: string;
}

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
const pick = (v: string | undefined, fallback: string) => (v || fallback).trim();

const defaults: InstallConfig = {
  minecraftVersionManifest: pick(env.VITE_QZN_MC_VERSION_MANIFEST, 'https://piston-meta.mojang.com/mc/game/version_manifest_v2.json'),
  paperProject: pick(env.VITE_QZN_PAPER_PROJECT, 'https://api.papermc.io/v2/projects/paper'),
  purpurProject: pick(env.VITE_QZN_PURPUR_PROJECT, 'https://api.purpurmc.org/v2/purpur'),
  fabricGameVersions: pick(env.VITE_QZN_FABRIC_GAME_VERSIONS, 'https://meta.fabricmc.net/v2/versions/game'),
  quiltGameVersions: pick(env.VITE_QZN_QUILT_GAME_VERSIONS, 'https://meta.quiltmc.org/v3/versions/game'),
};

let current: InstallConfig = { ...defaults };

export const installConfig = (): InstallConfig => current;

export function setInstallConfig(patch: Partial<InstallConfig> | null) {
  current = patch === null ? { ...defaults } : { ...current, ...patch };
}
