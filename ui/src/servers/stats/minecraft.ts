// The Minecraft leaderboard: what the server log (logs/latest.log) says of
// joins, leaves, player kills, other deaths and advancements, enriched from
// the world's statistics files, scored and ranked on the grading ladder.
import { defaultThresholds, divisionOf, type GradeDivision } from '../../parties';
import { tr } from '../../shell/i18n/tr';

export interface RatingInput { pvpKills: number; pvpDeaths: number; mobKills: number; advancements: number; otherDeaths: number }

/** Score, K/D and rating of a player. The rating weighs the score by the
 *  ratio: 0.6 at worst, 1.6 at best. */
export function minecraftRating(p: RatingInput): { score: number; kd: number; rating: number } {
  const score = Math.max(0, 10 * p.pvpKills + p.mobKills + 5 * p.advancements - 5 * p.pvpDeaths - 2 * p.otherDeaths);
  const kd = p.pvpDeaths > 0 ? p.pvpKills / p.pvpDeaths : p.pvpKills;
  const factor = Math.min(1.6, Math.max(0.6, 0.6 + 0.2 * kd));
  return { score, kd, rating: Math.round(Math.max(0, score) * factor) };
}

const POINTS_LADDER = defaultThresholds('points');
export const minecraftDivision = (rating: number): GradeDivision => divisionOf(rating, POINTS_LADDER);

// ---- log lines --------------------------------------------------------------------------

export type McEvent =
  | { kind: 'join' | 'leave'; name: string; seconds: number | null }
  | { kind: 'death'; name: string; killer: string | null; weapon: string | null; seconds: number | null }
  | { kind: 'advancement'; name: string; title: string };

// Death messages naming a killer ("was slain by X", "was shot by X using [Bow]").
const KILLED_BY = /^(\S+) (?:was (?:slain|shot|killed|blown up|fireballed|pummeled|impaled|skewered|squashed|stung to death|obliterated|frozen to death|poked to death|squished too much|doomed to fall|knocked into the void) by|was (?:burnt to a crisp|struck by lightning) whilst fighting|drowned whilst trying to escape|hit the ground too hard whilst trying to escape|walked into fire whilst fighting|tried to swim in lava to escape|died because of|didn't want to live in the same world as|withered away whilst fighting|experienced kinetic energy whilst trying to escape|fell too far and was finished by) (.+?)(?: using \[(.+)\])?$/;
// Death messages without one.
const DIED = /^(\S+) (?:died|drowned|fell .*|hit the ground too hard|burned to death|went up in flames|was (?:burnt|killed|pricked|squashed|struck|blown|poked|frozen|squished|impaled|stung)\b.*|blew up|suffocated in a wall|starved to death|froze to death|tried to swim in lava|experienced kinetic energy|withered away|walked into .*|discovered the floor was lava|left the confines of this world|fell out of the world|was roasted in dragon breath|was obliterated by a sonically-charged shriek)$/;
const LOG_PREFIX = /^\[(\d{2}):(\d{2}):(\d{2})\](?: \[[^\]]*\])?:\s*(.*)$/;

/** One line of latest.log; null when it is none of the lines the board reads. */
export function parseMcLine(raw: string): McEvent | null {
  const prefixed = LOG_PREFIX.exec(raw.replace(/\r$/, ''));
  const seconds = prefixed ? Number(prefixed[1]) * 3600 + Number(prefixed[2]) * 60 + Number(prefixed[3]) : null;
  const text = (prefixed ? prefixed[4] : raw).trim();
  let m = /^(\S+) joined the game$/.exec(text);
  if (m) return { kind: 'join', name: m[1], seconds };
  m = /^(\S+) left the game$/.exec(text);
  if (m) return { kind: 'leave', name: m[1], seconds };
  m = /^(\S+) has (?:made the advancement|completed the challenge|reached the goal) \[(.+)\]$/.exec(text);
  if (m) return { kind: 'advancement', name: m[1], title: m[2] };
  m = KILLED_BY.exec(text);
  if (m) return { kind: 'death', name: m[1], killer: m[2], weapon: m[3] ?? null, seconds };
  m = DIED.exec(text);
  if (m) return { kind: 'death', name: m[1], killer: null, weapon: null, seconds };
  return null;
}

// ---- board ------------------------------------------------------------------------------

export interface McPlayer {
  name: string;
  pvpKills: number;
  pvpDeaths: number;
  otherDeaths: number;
  mobKills: number;
  advancements: number;
  playSeconds: number;
  sessions: number;
  blocksMined: number;
  victims: Record<string, number>;
  killers: Record<string, number>;
  weapons: Record<string, number>;
  mobs: Record<string, number>;
}

const newPlayer = (name: string): McPlayer => ({
  name, pvpKills: 0, pvpDeaths: 0, otherDeaths: 0, mobKills: 0, advancements: 0, playSeconds: 0, sessions: 0, blocksMined: 0,
  victims: {}, killers: {}, weapons: {}, mobs: {},
});

const bump = (map: Record<string, number>, key: string, by = 1) => { map[key] = (map[key] ?? 0) + by; };
const DAY = 86400;

/** The players of a log. A kill counts as PvP only when its killer joined or
 *  left in the same log; play time adds the join–leave pairs under a day. */
export function boardFromLog(text: string): Record<string, McPlayer> {
  const events = text.split('\n').map(parseMcLine).filter((e): e is McEvent => e !== null);
  const known = new Set(events.filter((e) => e.kind === 'join' || e.kind === 'leave').map((e) => e.name));
  const players: Record<string, McPlayer> = {};
  const player = (name: string) => (players[name] ??= newPlayer(name));
  const joinedAt: Record<string, number | null> = {};
  for (const e of events) {
    if (e.kind === 'join') {
      player(e.name).sessions += 1;
      joinedAt[e.name] = e.seconds;
    } else if (e.kind === 'leave') {
      const start = joinedAt[e.name];
      if (start !== undefined && start !== null && e.seconds !== null) {
        const span = e.seconds >= start ? e.seconds - start : e.seconds + DAY - start;
        if (span < DAY) player(e.name).playSeconds += span;
      }
      delete joinedAt[e.name];
    } else if (e.kind === 'advancement') {
      player(e.name).advancements += 1;
    } else if (e.kind !== 'death') {
      continue;
    } else if (e.killer !== null && known.has(e.killer)) {
      const victim = player(e.name);
      const killer = player(e.killer);
      victim.pvpDeaths += 1;
      bump(victim.killers, e.killer);
      killer.pvpKills += 1;
      bump(killer.victims, e.name);
      if (e.weapon) bump(killer.weapons, e.weapon);
    } else {
      const victim = player(e.name);
      victim.otherDeaths += 1;
      if (e.killer) bump(victim.killers, e.killer);
    }
  }
  return players;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const sumOf = (m: unknown) => (m && typeof m === 'object' ? Object.values(m as Record<string, unknown>).reduce<number>((s, v) => s + num(v), 0) : 0);
const shortId = (id: string) => id.replace(/^minecraft:/, '');

/** Adds what a player's statistics file holds: mob kills, mobs, blocks mined. */
export function enrichFromStats(p: McPlayer, raw: unknown): McPlayer {
  const stats = (raw as { stats?: Record<string, unknown> } | null)?.stats;
  if (!stats || typeof stats !== 'object') return p;
  const killed = (stats['minecraft:killed'] ?? {}) as Record<string, unknown>;
  const mobs: Record<string, number> = {};
  for (const [id, count] of Object.entries(killed)) if (id !== 'minecraft:player') mobs[shortId(id)] = num(count);
  const custom = (stats['minecraft:custom'] ?? {}) as Record<string, unknown>;
  const mobKills = typeof custom['minecraft:mob_kills'] === 'number' ? num(custom['minecraft:mob_kills']) : sumOf(mobs);
  return { ...p, mobs, mobKills, blocksMined: sumOf(stats['minecraft:mined']) };
}

/** Names to uuids from usercache.json. */
export function uuidsByName(raw: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (Array.isArray(raw)) for (const e of raw) if (e && typeof e.name === 'string' && typeof e.uuid === 'string') out[e.name] = e.uuid;
  return out;
}

export type McSort = 'points' | 'kd' | 'kills' | 'deaths' | 'time';
export const MC_SORTS: [McSort, string][] = [['points', 'Points'], ['kd', 'K/D'], ['kills', 'Kills'], ['deaths', 'Morts'], ['time', 'Temps de jeu']];

export interface McRow extends McPlayer { score: number; kd: number; rating: number; division: GradeDivision }

export function leaderboard(players: Record<string, McPlayer>, sort: McSort): McRow[] {
  const rows = Object.values(players).map((p) => {
    const r = minecraftRating(p);
    return { ...p, ...r, division: minecraftDivision(r.rating) };
  });
  const key = (r: McRow) => {
    if (sort === 'kd') return r.kd;
    if (sort === 'kills') return r.pvpKills;
    if (sort === 'deaths') return r.pvpDeaths + r.otherDeaths;
    if (sort === 'time') return r.playSeconds;
    return r.rating;
  };
  return rows.sort((a, b) => key(b) - key(a) || b.score - a.score || a.name.localeCompare(b.name));
}

/** The largest entries of a count map, at most n. */
export function topOf(map: Record<string, number>, n: number): [string, number][] {
  return Object.entries(map).sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).slice(0, n);
}

export const MEDALS = ['🥇', '🥈', '🥉'];

/** "42 min" or "3 h 05". */
export function playTime(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return tr('srvStats.minutes', '{{minutes}} min', { minutes });
  return tr('srvStats.playHours', '{{hours}} h {{minutes}}', { hours: Math.floor(minutes / 60), minutes: String(minutes % 60).padStart(2, '0') });
}
