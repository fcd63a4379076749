// Ranking a Palworld world's players with a group's weights: player level,
// the sum of the pals' levels, and a bonus per normal, shiny and boss pal (a
// pal is a boss when the save marks it so, else shiny when lucky, else
// normal). The back end stores the weights; the score is computed here.
import { MAX_PALWORLD_WEIGHT, type PalworldStatsConfig } from '../../generated/tools.records';

/** The group's weights, as the weight commands store and answer them. */
export type PalworldWeights = PalworldStatsConfig;

export const DEFAULT_PALWORLD_WEIGHTS: PalworldWeights = { wPlayerLevel: 5, wPalLevel: 1, wPalNormal: 1, wPalShiny: 2, wPalBoss: 3 };
export const WEIGHT_KEYS = ['wPlayerLevel', 'wPalLevel', 'wPalNormal', 'wPalShiny', 'wPalBoss'] as const;
export const MAX_WEIGHT = MAX_PALWORLD_WEIGHT;

type Row = Record<string, unknown>;
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** A whole number from 0 to MAX_WEIGHT; what cannot be read becomes 0. */
export function clampWeight(value: unknown): number {
  const n = typeof value === 'string' ? Number(value.replace(',', '.')) : Number(value);
  if (!Number.isFinite(n)) return 0;
  return Math.min(MAX_WEIGHT, Math.max(0, Math.trunc(n)));
}

/** The weights of an answer; a missing or unreadable weight keeps its default. */
export function readWeights(raw: unknown): PalworldWeights {
  const row = (raw && typeof raw === 'object' ? raw : {}) as Row;
  const out = { ...DEFAULT_PALWORLD_WEIGHTS };
  for (const key of WEIGHT_KEYS) {
    const v = num(row[key]);
    if (v !== null) out[key] = v;
  }
  return out;
}

export interface PalworldPlayerScore {
  uid: string;
  name: string;
  level: number;
  pals: number;
  normal: number;
  lucky: number;
  boss: number;
  palLevels: number;
  score: number;
}

export interface PalworldRankings {
  byScore: PalworldPlayerScore[];
  byPals: PalworldPlayerScore[];
  byLucky: PalworldPlayerScore[];
  byBoss: PalworldPlayerScore[];
  species: { species: string; owners: string[] }[];
}

const SPECIES_PREFIXES = ['BOSS_', 'RAID_', 'GYM_', 'PREDATOR_', 'SUMMON_'];

/** The species of a pal without its boss, raid, gym, predator or summon prefix. */
export function speciesOf(characterId: string): string {
  const upper = characterId.toUpperCase();
  const prefix = SPECIES_PREFIXES.find((p) => upper.startsWith(p));
  return prefix ? characterId.slice(prefix.length) : characterId;
}

/** Every player of the save scored and ranked, from `PalworldWorldStats`. */
export function rankWorld(stats: unknown, weights: PalworldWeights): PalworldRankings {
  const root = (stats && typeof stats === 'object' ? stats : {}) as Row;
  const players = Array.isArray(root.players) ? (root.players as Row[]) : [];
  const pals = Array.isArray(root.pals) ? (root.pals as Row[]) : [];
  const byUid = new Map<string, PalworldPlayerScore>();
  for (const p of players) {
    const uid = (text(p.uid_hex) ?? '').toUpperCase();
    if (!uid || byUid.has(uid)) continue;
    const nickname = text(p.nickname)?.trim();
    byUid.set(uid, { uid, name: nickname || `Joueur ${uid.slice(0, 8)}`, level: num(p.level) ?? 0, pals: 0, normal: 0, lucky: 0, boss: 0, palLevels: 0, score: 0 });
  }
  const owners = new Map<string, Set<string>>();
  for (const pal of pals) {
    const owner = byUid.get((text(pal.owner_uid_hex) ?? '').toUpperCase());
    if (!owner) continue;
    owner.pals += 1;
    owner.palLevels += num(pal.level) ?? 0;
    if (pal.is_boss === true) owner.boss += 1;
    else if (pal.is_lucky === true) owner.lucky += 1;
    else owner.normal += 1;
    const species = speciesOf(text(pal.character_id) ?? '?');
    if (!owners.has(species)) owners.set(species, new Set());
    owners.get(species)?.add(owner.name);
  }
  const scored = [...byUid.values()].map((p) => ({
    ...p,
    score: p.level * weights.wPlayerLevel + p.palLevels * weights.wPalLevel + p.normal * weights.wPalNormal + p.lucky * weights.wPalShiny + p.boss * weights.wPalBoss,
  }));
  const sorted = (key: (p: PalworldPlayerScore) => number[]) =>
    [...scored].sort((a, b) => {
      const ka = key(a);
      const kb = key(b);
      for (let i = 0; i < ka.length; i += 1) if (ka[i] !== kb[i]) return kb[i] - ka[i];
      return a.name.localeCompare(b.name);
    });
  return {
    byScore: sorted((p) => [p.score]),
    byPals: sorted((p) => [p.pals, p.palLevels]),
    byLucky: sorted((p) => [p.lucky]),
    byBoss: sorted((p) => [p.boss]),
    species: [...owners.entries()].map(([species, names]) => ({ species, owners: [...names].sort() })).sort((a, b) => a.species.localeCompare(b.species)),
  };
}
