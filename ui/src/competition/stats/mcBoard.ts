// The Minecraft leaderboard across a game's servers: each server's player
// statistics files (read with the server panels' own parsers), its
// advancements and the PvP duels of its current log, carried over world
// resets by the stored baselines, then merged per player name and scored and
// ranked on the grading ladder.
import type { PartyPlayerStatRow } from '../../generated/parties.records';
import { divisionOf, type GradeDivision, type GradesConfig } from '../../parties';
import { statsFromFile, WEAPON, minecraftDivision, minecraftRating, parseMcLine, topOf } from '../../servers';

export type Counts = Record<string, number>;
/** One player's statistics as they add up: plain counters and per-entry counters. */
export interface McStats {
  playMinutes: number; pvpKills: number; pvpDeaths: number; mobKills: number; pveDeaths: number; deaths: number;
  damageDealt: number; blocksMined: number; itemsCrafted: number; walkCm: number; jumps: number; advancements: number;
  advancementsBy: Counts; killed: Counts; killedBy: Counts; mined: Counts; used: Counts;
}
export const COUNTER_KEYS = ['playMinutes', 'pvpKills', 'pvpDeaths', 'mobKills', 'pveDeaths', 'deaths', 'damageDealt', 'blocksMined', 'itemsCrafted', 'walkCm', 'jumps', 'advancements'] as const;
export const ENTRY_KEYS = ['advancementsBy', 'killed', 'killedBy', 'mined', 'used'] as const;
export type ItemCategory = 'killed' | 'killedBy' | 'mined' | 'used';

export const emptyStats = (): McStats => ({
  playMinutes: 0, pvpKills: 0, pvpDeaths: 0, mobKills: 0, pveDeaths: 0, deaths: 0, damageDealt: 0, blocksMined: 0, itemsCrafted: 0, walkCm: 0, jumps: 0, advancements: 0,
  advancementsBy: {}, killed: {}, killedBy: {}, mined: {}, used: {},
});

const isRec = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const shortId = (id: string) => id.replace(/^minecraft:/, '');

/** Per-entry counters of one group of a statistics file, without the "minecraft:" prefix. */
function entries(stats: Record<string, unknown>, group: string): Counts {
  const g = stats[`minecraft:${group}`] ?? stats[group];
  const out: Counts = {};
  if (isRec(g)) for (const [k, v] of Object.entries(g)) if (count(v)) out[shortId(k)] = count(v);
  return out;
}

/** A player's statistics file: the counters through the server panels' parser, plus the full per-entry counters. */
export function statsOfFile(text: string): McStats | null {
  const base = statsFromFile(text);
  if (!base) return null;
  const stats = (JSON.parse(text) as { stats: Record<string, unknown> }).stats;
  return {
    ...emptyStats(),
    playMinutes: base.playMinutes, pvpKills: base.playerKills, pvpDeaths: base.pvpDeaths, mobKills: base.mobKills, pveDeaths: base.pveDeaths, deaths: base.deaths,
    damageDealt: base.damageDealt, blocksMined: base.blocksMined, itemsCrafted: base.itemsCrafted, walkCm: base.walkCm, jumps: base.jumps,
    killed: entries(stats, 'killed'), killedBy: entries(stats, 'killed_by'), mined: entries(stats, 'mined'), used: entries(stats, 'used'),
  };
}

/** The finished advancements of an advancements file, by category (story, adventure, nether, end, husbandry…); recipes left out. */
export function advancementsOfFile(text: string): Counts {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return {};
  }
  const out: Counts = {};
  if (!isRec(v)) return out;
  for (const [key, e] of Object.entries(v)) {
    const m = /^(?:minecraft:)?([^/]+)\//.exec(key);
    if (!m || m[1] === 'recipes' || !isRec(e) || e.done !== true) continue;
    out[m[1]] = (out[m[1]] ?? 0) + 1;
  }
  return out;
}

const addCounts = (a: Counts, b: Counts): Counts => {
  const out = { ...a };
  for (const [k, v] of Object.entries(b)) out[k] = (out[k] ?? 0) + v;
  return out;
};

export function addStats(a: McStats, b: McStats): McStats {
  const out = { ...a };
  for (const k of COUNTER_KEYS) out[k] = a[k] + b[k];
  for (const k of ENTRY_KEYS) out[k] = addCounts(a[k], b[k]);
  return out;
}

/** Stored statistics (a baseline or the last live reading); anything unreadable counts as nothing. */
export function statsFromStored(text: string): McStats {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return emptyStats();
  }
  const out = emptyStats();
  if (!isRec(v)) return out;
  for (const k of COUNTER_KEYS) out[k] = count(v[k]);
  for (const k of ENTRY_KEYS) {
    const g = v[k];
    if (isRec(g)) for (const [id, n] of Object.entries(g)) if (count(n)) out[k][id] = count(n);
  }
  return out;
}

// ---- world resets ----------------------------------------------------------------------

export interface StoredPlayer { key: string; name: string; uuid: string; baseline: McStats; lastLive: McStats }
export interface LivePlayer { key: string; name: string; uuid: string; stats: McStats }

/** The stored rows of a server's players; a row without a key is skipped and
 *  stored figures that do not read as figures count as none. */
export function storedFromRows(rows: readonly PartyPlayerStatRow[]): StoredPlayer[] {
  return rows.filter((r) => r.player_key).map((r) => ({
    key: r.player_key, name: r.player_name, uuid: r.player_uuid, baseline: statsFromStored(r.baseline_json), lastLive: statsFromStored(r.last_live_json),
  }));
}

/** A server's players carried over a world reset. The world was reset when any
 *  player now has fewer play minutes than at the last reading: every stored
 *  baseline then takes in that last reading. Answers each player's totals
 *  (current plus baseline; a stored player missing now keeps what was stored)
 *  and the rows to store back. */
export function withBaselines(live: LivePlayer[], stored: StoredPlayer[]) {
  const byKey = new Map(stored.map((p) => [p.key, p]));
  const reset = live.some((p) => {
    const before = byKey.get(p.key);
    return !!before && p.stats.playMinutes < before.lastLive.playMinutes;
  });
  const baselineOf = (p: StoredPlayer) => (reset ? addStats(p.baseline, p.lastLive) : p.baseline);
  const totals: LivePlayer[] = [];
  const save: { player_key: string; player_name: string; player_uuid: string; baseline_json: string; last_live_json: string }[] = [];
  for (const p of live) {
    const before = byKey.get(p.key);
    const baseline = before ? baselineOf(before) : emptyStats();
    totals.push({ ...p, stats: addStats(baseline, p.stats) });
    save.push({ player_key: p.key, player_name: p.name, player_uuid: p.uuid, baseline_json: JSON.stringify(baseline), last_live_json: JSON.stringify(p.stats) });
    byKey.delete(p.key);
  }
  for (const p of byKey.values()) {
    totals.push({ key: p.key, name: p.name || p.key.slice(0, 8), uuid: p.uuid, stats: addStats(p.baseline, p.lastLive) });
    if (reset) save.push({ player_key: p.key, player_name: p.name, player_uuid: p.uuid, baseline_json: JSON.stringify(addStats(p.baseline, p.lastLive)), last_live_json: JSON.stringify(emptyStats()) });
  }
  return { reset, totals, save };
}

// ---- PvP duels of the log ----------------------------------------------------------------

export interface Encounter { name: string; kills: number; deaths: number; myWeapons: Counts; theirWeapons: Counts }
export const NO_WEAPON = '(combat)';

/** Kills between known players in a log, per player (lower-cased name) and opponent. */
export function encountersOfLog(log: string, names: readonly string[]): Map<string, Map<string, Encounter>> {
  const known = new Map(names.map((n) => [n.toLowerCase(), n]));
  const out = new Map<string, Map<string, Encounter>>();
  const side = (me: string, other: string) => {
    const mine = out.get(me) ?? new Map<string, Encounter>();
    out.set(me, mine);
    const e = mine.get(other) ?? { name: known.get(other) ?? other, kills: 0, deaths: 0, myWeapons: {}, theirWeapons: {} };
    mine.set(other, e);
    return e;
  };
  for (const line of log.split('\n')) {
    const ev = parseMcLine(line);
    if (!ev || ev.kind !== 'death' || !ev.killer) continue;
    const killer = ev.killer.toLowerCase();
    const victim = ev.name.toLowerCase();
    if (!known.has(killer) || !known.has(victim) || killer === victim) continue;
    const weapon = ev.weapon || NO_WEAPON;
    const k = side(killer, victim);
    k.kills += 1;
    k.myWeapons[weapon] = (k.myWeapons[weapon] ?? 0) + 1;
    const v = side(victim, killer);
    v.deaths += 1;
    v.theirWeapons[weapon] = (v.theirWeapons[weapon] ?? 0) + 1;
  }
  return out;
}

// ---- the board ---------------------------------------------------------------------------

export interface PartyTotals { title: string; city: string; country: string; kills: number; deaths: number; pvpKills: number; pvpDeaths: number; playMin: number; topPlayer: string; topPlayerKills: number }
export interface ServerReading { title: string; city: string; country: string; players: LivePlayer[]; encounters: Map<string, Map<string, Encounter>> }

export function partyTotals(s: ServerReading): PartyTotals {
  const t: PartyTotals = { title: s.title, city: s.city, country: s.country, kills: 0, deaths: 0, pvpKills: 0, pvpDeaths: 0, playMin: 0, topPlayer: '', topPlayerKills: 0 };
  for (const p of s.players) {
    t.kills += p.stats.mobKills;
    t.deaths += p.stats.deaths;
    t.pvpKills += p.stats.pvpKills;
    t.pvpDeaths += p.stats.pvpDeaths;
    t.playMin += p.stats.playMinutes;
    if (p.stats.mobKills > t.topPlayerKills) {
      t.topPlayer = p.name;
      t.topPlayerKills = p.stats.mobKills;
    }
  }
  return t;
}

export interface BoardPlayer {
  name: string; uuid: string; stats: McStats; kdPve: number; kdPvp: number; kd: number; score: number;
  rank: GradeDivision; parties: number; pvpEncounters: Encounter[];
}

const mergeEncounters = (into: Map<string, Encounter>, from: Map<string, Encounter>) => {
  for (const [k, e] of from) {
    const had = into.get(k);
    into.set(k, had ? { ...had, kills: had.kills + e.kills, deaths: had.deaths + e.deaths, myWeapons: addCounts(had.myWeapons, e.myWeapons), theirWeapons: addCounts(had.theirWeapons, e.theirWeapons) } : e);
  }
};

/** The ratio a rank is read on: the PvP ratio for a player with PvP kills, else kills over deaths. */
const rankRatio = (p: { pvpKills: number; kdPvp: number; kd: number }) => (p.pvpKills > 0 ? p.kdPvp : p.kd);

/** The players of every server merged by name (compared lower-cased), scored and ranked. */
export function buildBoard(servers: ServerReading[], grades: GradesConfig | null): BoardPlayer[] {
  const merged = new Map<string, { name: string; uuid: string; stats: McStats; parties: number; enc: Map<string, Encounter> }>();
  for (const s of servers) {
    for (const p of s.players) {
      const key = p.name.toLowerCase();
      const had = merged.get(key) ?? { name: p.name, uuid: p.uuid, stats: emptyStats(), parties: 0, enc: new Map() };
      had.stats = addStats(had.stats, p.stats);
      had.parties += 1;
      mergeEncounters(had.enc, s.encounters.get(key) ?? new Map());
      merged.set(key, had);
    }
  }
  return [...merged.values()].map((m) => {
    const st = m.stats;
    const kdPve = st.mobKills / Math.max(st.pveDeaths, 1);
    const kdPvp = st.pvpKills / Math.max(st.pvpDeaths, 1);
    const kd = st.mobKills / Math.max(st.deaths, 1);
    const r = minecraftRating({ pvpKills: st.pvpKills, pvpDeaths: st.pvpDeaths, mobKills: st.mobKills, advancements: st.advancements, otherDeaths: st.pveDeaths });
    const ratio = rankRatio({ pvpKills: st.pvpKills, kdPvp, kd });
    const rating = Math.round(r.score * Math.min(1.6, Math.max(0.6, 0.6 + 0.2 * ratio)));
    const rank = grades ? divisionOf(grades.basis === 'ratio' ? ratio : rating, grades.thresholds) : minecraftDivision(rating);
    return { name: m.name, uuid: m.uuid, stats: st, kdPve, kdPvp, kd, score: r.score, rank, parties: m.parties, pvpEncounters: [...m.enc.values()] };
  });
}

// ---- views -------------------------------------------------------------------------------

export type Metric =
  | 'score' | 'pvpKills' | 'pvpDeaths' | 'advancements' | 'country' | 'city' | 'playMinutes' | 'damage' | 'mobKills'
  | 'killedBy' | 'weapons' | 'blocks' | 'crafted' | 'distance' | 'rank';
export const METRICS: Metric[] = ['score', 'pvpKills', 'pvpDeaths', 'advancements', 'country', 'city', 'playMinutes', 'damage', 'mobKills', 'killedBy', 'weapons', 'blocks', 'crafted', 'distance', 'rank'];

const sum = (c: Counts) => Object.values(c).reduce((a, b) => a + b, 0);
export const weaponsOf = (s: McStats): Counts => Object.fromEntries(Object.entries(s.used).filter(([k]) => WEAPON.test(k)));
/** The mobs that killed the player (other players left out). */
export const mobKillersOf = (s: McStats): Counts => Object.fromEntries(Object.entries(s.killedBy).filter(([k]) => k !== 'player'));

/** A player's value for a metric (the place-based metrics have none). */
export function metricValue(p: BoardPlayer, m: Metric): number {
  const s = p.stats;
  switch (m) {
    case 'score': return p.score;
    case 'pvpKills': return s.pvpKills;
    case 'pvpDeaths': return s.pvpDeaths;
    case 'advancements': return s.advancements;
    case 'playMinutes': return s.playMinutes;
    case 'damage': return s.damageDealt;
    case 'mobKills': return s.mobKills;
    case 'killedBy': return sum(mobKillersOf(s));
    case 'weapons': return sum(weaponsOf(s));
    case 'blocks': return s.blocksMined;
    case 'crafted': return s.itemsCrafted;
    case 'distance': return s.walkCm;
    case 'rank': return p.kd;
    default: return 0;
  }
}

/** The rows of a metric, highest first, whose name holds the search text. */
export function boardRows(players: BoardPlayer[], m: Metric, query = ''): BoardPlayer[] {
  const q = query.trim().toLowerCase();
  return players.filter((p) => !q || p.name.toLowerCase().includes(q)).sort((a, b) => metricValue(b, m) - metricValue(a, m) || a.name.localeCompare(b.name));
}

/** Every player holding a counter on one entry of a category, highest first. */
export function itemRanking(players: BoardPlayer[], category: ItemCategory, item: string): { name: string; value: number }[] {
  return players.map((p) => ({ name: p.name, value: p.stats[category][item] ?? 0 })).filter((r) => r.value > 0).sort((a, b) => b.value - a.value || a.name.localeCompare(b.name));
}

/** Party totals by country, or by country and city (both compared case-insensitively); parties without that place are left out. */
export function totalsByPlace(totals: PartyTotals[], by: 'country' | 'city') {
  const groups = new Map<string, { label: string; kills: number; deaths: number; pvpKills: number; playMin: number; parties: number }>();
  for (const t of totals) {
    const country = t.country.trim();
    const city = t.city.trim();
    if (!country || (by === 'city' && !city)) continue;
    const key = by === 'city' ? `${country.toLowerCase()}|${city.toLowerCase()}` : country.toLowerCase();
    const g = groups.get(key) ?? { label: by === 'city' ? `${city}, ${country}` : country, kills: 0, deaths: 0, pvpKills: 0, playMin: 0, parties: 0 };
    g.kills += t.kills;
    g.deaths += t.deaths;
    g.pvpKills += t.pvpKills;
    g.playMin += t.playMin;
    g.parties += 1;
    groups.set(key, g);
  }
  return [...groups.values()].sort((a, b) => b.kills + b.pvpKills - (a.kills + a.pvpKills) || a.label.localeCompare(b.label));
}

/** Comparison picks: a pick toggles the player; a third one drops the earliest. */
export function togglePick(picked: readonly string[], name: string): string[] {
  if (picked.includes(name)) return picked.filter((n) => n !== name);
  return [...picked, name].slice(-2);
}

/** An identifier as shown: without its "minecraft:" prefix, underscores as blanks. */
export const idLabel = (id: string) => shortId(id).replace(/_/g, ' ');
export const kmOf = (cm: number) => (cm / 100000).toFixed(2);
export const hpOf = (damage: number) => Math.round(damage / 10);
export function playTimeParts(minutes: number): { key: 'min' | 'hours' | 'hoursMin'; min: number; h: number; m: number } {
  const total = Math.max(0, Math.floor(minutes));
  const h = Math.floor(total / 60);
  const m = total % 60;
  return { key: h === 0 ? 'min' : m === 0 ? 'hours' : 'hoursMin', min: total, h, m };
}
export const topList = (c: Counts, n = 5) => topOf(c, n);
