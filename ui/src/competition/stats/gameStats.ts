// What the game statistics screen computes: the games offered (the player's
// game groups) and their icons, the rating curve and its streaks, the win
// rate, the Rocket League record and the tournament record.
import type { MatchmakingRating, Palmares as PalmaresRecord, RlUserStats, TeamMatch as TeamMatchDetail } from '../../generated/competition.records';
import type { GroupParty } from '../../generated/parties.records';
import { partyFromRow, type Party } from '../../parties';
import { leagueGameFor } from '../tournaments/logic';
import type { TeamMatch } from './teamMatches';


/** A game group's slug: lower case, blanks as "-", apostrophes and colons dropped. */
export const gameSlug = (name: string) => name.toLowerCase().replace(/['’:]/g, '').trim().replace(/\s+/g, '-');

export const isMinecraftGame = (slug: string, name = '') => slug === 'minecraft' || name.toLowerCase().includes('minecraft');
export const isPalworldGame = (slug: string, name = '') => `${slug} ${name.toLowerCase()}`.includes('pal');
export const isCs2Game = (slug: string, name = '') => leagueGameFor(slug, name) === 'cs2';

/** A game group's icon: an image address, a short emoji (up to 4 characters), else the default pad. */
export type GameIcon = { kind: 'image'; src: string } | { kind: 'emoji'; text: string };
export const DEFAULT_GAME_ICON = '🎮';
export function gameIcon(icon: string | null | undefined): GameIcon {
  const v = (icon ?? '').trim();
  if (/^(https?:|data:image\/|blob:|asset:|\/)/i.test(v)) return { kind: 'image', src: v };
  if (v && [...v].length <= 4 && !/[\w.]/.test(v)) return { kind: 'emoji', text: v };
  return { kind: 'emoji', text: DEFAULT_GAME_ICON };
}

/** A game server run as a party, with the place its admins gave it. */
export interface ServerParty { party: Party; city: string; country: string }
/** The dedicated and local server parties of a game (slug compared case-insensitively), of one group when given. */
export function serverParties(rows: GroupParty[], slug: string, groupId: string | null = null): ServerParty[] {
  const out: ServerParty[] = [];
  for (const row of rows) {
    const party = partyFromRow(row);
    if ((party.partyType !== 'dedicated' && party.partyType !== 'dedicated_local')) continue;
    if ((party.gameSlug ?? '').toLowerCase() !== slug.toLowerCase() || (groupId !== null && party.groupId !== groupId)) continue;
    out.push({ party, city: (row.location_city ?? '').trim(), country: (row.location_country ?? '').trim() });
  }
  return out;
}

export interface RatingRecord { rating: number | null; gamesPlayed: number | null; wins: number }
export function ratingFor(list: MatchmakingRating[], slug: string): RatingRecord | null {
  const row = list.find((r) => r.game_slug.toLowerCase() === slug.toLowerCase());
  if (!row) return null;
  return { rating: row.rating, gamesPlayed: row.games_played, wins: row.wins };
}

/** The matches the curve reads: the ten newest ended ones, oldest first. */
export const curveMatches = (history: TeamMatch[]) => history.filter((m) => m.status === 'ended').slice(0, 10).reverse();

/** The player's rating after a match (before it when the after is missing), or null. */
export function ratingAfterMatch(detail: TeamMatchDetail | null, userId: number): number | null {
  const me = detail?.members.find((m) => m.user_id === userId);
  return me ? (me.rating_after ?? me.rating_before) : null;
}

export interface Curve { points: [number, number][]; min: number; max: number; first: number; last: number; change: number }
/** The polyline of a rating series in a width × height box with a margin; null under two points. */
export function ratingCurve(values: number[], width = 280, height = 64, margin = 4): Curve | null {
  if (values.length < 2) return null;
  const min = Math.min(...values);
  const max = Math.max(...values);
  const span = max - min || 1;
  const step = (width - 2 * margin) / (values.length - 1);
  const points = values.map((v, i): [number, number] => [margin + i * step, height - margin - ((v - min) / span) * (height - 2 * margin)]);
  const first = values[0];
  const last = values[values.length - 1];
  return { points, min, max, first, last, change: last - first };
}

export const signed = (n: number) => (n > 0 ? `+${n}` : String(n));

/** The longest runs of consecutive gains and of consecutive losses. */
export function streaks(values: number[]): { best: number; worst: number } {
  let best = 0;
  let worst = 0;
  let up = 0;
  let down = 0;
  for (let i = 1; i < values.length; i++) {
    const d = values[i] - values[i - 1];
    up = d > 0 ? up + 1 : 0;
    down = d < 0 ? down + 1 : 0;
    best = Math.max(best, up);
    worst = Math.max(worst, down);
  }
  return { best, worst };
}

/** "Win rate": rounded percent of wins, 0 before any game. */
export const winRate = (wins: number, games: number) => (games > 0 ? Math.round((wins / games) * 100) : 0);

export interface RlLine { matchId: string; matchNo: number; orange: boolean; won: boolean; goals: number; assists: number; saves: number; shots: number; demos: number; score: number }
export interface RlRecord { matches: number; wins: number; totalScore: number; goals: number; assists: number; saves: number; shots: number; demos: number; recent: RlLine[] }
const count = (v: number) => Math.max(0, v);
/** The player's Rocket League book; null when nothing was ever recorded. */
export function rlRecordFrom(reply: RlUserStats): RlRecord | null {
  const recent = reply.recent.map((r): RlLine => ({
    matchId: String(r.match_id), matchNo: count(r.match_no), orange: r.team === 1, won: r.won,
    goals: count(r.goals), assists: count(r.assists), saves: count(r.saves), shots: count(r.shots), demos: count(r.demos), score: count(r.score),
  }));
  const rec = { matches: count(reply.matches), wins: count(reply.wins), totalScore: count(reply.total_score), goals: count(reply.goals), assists: count(reply.assists), saves: count(reply.saves), shots: count(reply.shots), demos: count(reply.demos), recent };
  return rec.matches > 0 ? rec : null;
}
/** Average score per match, rounded. */
export const rlAverage = (r: RlRecord) => (r.matches > 0 ? Math.round(r.totalScore / r.matches) : 0);

export interface Palmares {
  total: number; gold: number; silver: number; bronze: number; top8: number;
  byGame: { game: string; played: number; bestRank: number | null; gold: number }[];
  entries: { tournamentId: string; game: string; finalRank: number | null; finishedAt: string }[];
}
/** The screen's record: ranks 0 (none) as null, the ten newest entries. */
export function palmaresFrom(r: PalmaresRecord): Palmares {
  const rank = (x: number) => (x > 0 ? x : null);
  return {
    total: r.total_tournaments, gold: r.gold, silver: r.silver, bronze: r.bronze, top8: r.top8,
    byGame: r.by_game.map((g) => ({ game: g.game, played: g.played, bestRank: rank(g.best_rank), gold: g.gold })),
    entries: r.entries
      .map((e) => ({ tournamentId: String(e.tournament_id), game: e.game, finalRank: rank(e.final_rank), finishedAt: e.finished_at }))
      .sort((a, b) => b.finishedAt.localeCompare(a.finishedAt)).slice(0, 10),
  };
}
