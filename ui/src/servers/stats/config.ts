// Where the statistics block reads the newest Minecraft release. The
// deployment may point it elsewhere at build time (VITE_QZN_MC_VERSION_MANIFEST);
// tests replace it with setStatsConfig.
export interface StatsConfig {
  /** The public version manifest: JSON whose latest.release names the newest release. */
  minecraftVersionManifest: string;
}

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

const defaults: StatsConfig = {
  minecraftVersionManifest: (env.VITE_QZN_MC_VERSION_MANIFEST || 'https://piston-meta.mojang.com/mc/game/version_manifest_v2.json').trim(),
};

let current: StatsConfig = { ...defaults };

export const statsConfig = (): StatsConfig => current;

export function setStatsConfig(patch: Partial<StatsConfig> | null) {
  current = patch === null ? { ...defaults } : { ...current, ...patch };
}
