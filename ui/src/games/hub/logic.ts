// The hub's rules, free of stores and screens: the favourites and recents
// lists, the local score records, the achievements, the live rank and the
// room code typed by a player.
import { formatNumber } from '../../shell/i18n/time';
import { CATALOGUE, gamesOf } from '../catalogue';

export const MAX_FAVORITES = 50;
export const MAX_RECENTS = 8;

export interface RecentPlay { gameId: string; ts: number }
export interface ScoreRecord { best: number; last: number; bestAt: number; lastAt: number; plays: number }

/** Removes a favourite already listed, else puts it first (the oldest fall off). */
export function toggledFavorites(favorites: readonly string[], id: string): string[] {
  if (favorites.includes(id)) return favorites.filter((f) => f !== id);
  return [id, ...favorites].slice(0, MAX_FAVORITES);
}

/** The game played just now first, one entry per game. */
export function withRecentPlay(recents: readonly RecentPlay[], gameId: string, ts: number): RecentPlay[] {
  return [{ gameId, ts }, ...recents.filter((r) => r.gameId !== gameId)].slice(0, MAX_RECENTS);
}

/** The record after a score; the flag says whether it is a new best (no
 *  record yet counts as one, whatever the score). */
export function withScore(prev: ScoreRecord | undefined, score: number, now: number): { record: ScoreRecord; isNewBest: boolean } {
  const isNewBest = !prev || score > prev.best;
  return {
    isNewBest,
    record: {
      best: Math.max(prev?.best ?? 0, score),
      last: score,
      bestAt: isNewBest ? now : prev.bestAt,
      lastAt: now,
      plays: (prev?.plays ?? 0) + 1,
    },
  };
}

export interface Achievement { id: string; emoji: string }

/** The achievements in the order they are earned and shown; labels and
 *  descriptions are texts (`miniGamesHub.ach.<id>.label` / `.desc`). */
export const ACHIEVEMENTS: readonly Achievement[] = [
  { id: 'firstPlay', emoji: '🎮' },
  { id: 'tenGames', emoji: '🎲' },
  { id: 'allSingle', emoji: '🕹️' },
  { id: 'allMulti', emoji: '👑' },
  { id: 'allParty', emoji: '🎉' },
  { id: 'hundredPlays', emoji: '💯' },
  { id: 'thousandPoints', emoji: '💰' },
  { id: 'snakeMaster', emoji: '🐍' },
  { id: 'tetrisMaster', emoji: '🧱' },
  { id: 'perfectMemory', emoji: '📸' },
  { id: 'speedDemon', emoji: '💣' },
  { id: 'firstFav', emoji: '❤️' },
  { id: 'fiveFavs', emoji: '📚' },
  { id: 'partyWinner', emoji: '🥳' },
  { id: 'legend', emoji: '🌟' },
];

export interface AchievementInput {
  scores: Record<string, ScoreRecord>;
  recents: readonly RecentPlay[];
  favorites: readonly string[];
}

/** The ids earned by these records, in the table's order. The last one asks
 *  for every other, counting those already unlocked and those earned now. */
export function earnedAchievements({ scores, recents, favorites }: AchievementInput, unlocked: Record<string, number> = {}): string[] {
  const played = new Set([...Object.keys(scores), ...recents.map((r) => r.gameId)]);
  const all = (ids: string[]) => ids.every((id) => played.has(id));
  const records = Object.values(scores);
  const best = (id: string) => scores[id]?.best ?? 0;
  const rules: Record<string, boolean> = {
    firstPlay: played.size >= 1,
    tenGames: played.size >= 10,
    allSingle: all(gamesOf('single').map((e) => e.id)),
    allMulti: all(gamesOf('multi').map((e) => e.id)),
    allParty: all(gamesOf('party').map((e) => e.id)),
    hundredPlays: records.reduce((n, r) => n + r.plays, 0) >= 100,
    thousandPoints: records.reduce((n, r) => n + r.best, 0) >= 1000,
    snakeMaster: best('snake') >= 50,
    tetrisMaster: best('tetris') >= 500,
    perfectMemory: best('memory') >= 900,
    speedDemon: best('minesweeper') >= 1,
    firstFav: favorites.length >= 1,
    fiveFavs: favorites.length >= 5,
    partyWinner: best('quiztime') >= 5,
  };
  const earned = ACHIEVEMENTS.filter((a) => rules[a.id]).map((a) => a.id);
  const others = ACHIEVEMENTS.filter((a) => a.id !== 'legend');
  if (others.every((a) => rules[a.id] || unlocked[a.id] !== undefined)) earned.push('legend');
  return earned;
}

/** The rank shown while playing: the remote rank until the run beats the
 *  remote best, then where that total would stand among the top ten. */
export function liveRank(total: number, remoteBest: number, remoteRank: number, topScores: readonly number[]): number | null {
  const k = Math.max(total, remoteBest);
  if (k <= 0) return remoteRank > 0 ? remoteRank : null;
  return 1 + topScores.filter((s) => s > k).length;
}

/** A typed room code: no spaces, upper case, at most 6 characters. */
export const normalizeCode = (raw: string) => raw.replace(/\s+/g, '').toUpperCase().slice(0, 6);
export const MIN_CODE_LENGTH = 4;
export const canJoinCode = (code: string) => normalizeCode(code).length >= MIN_CODE_LENGTH;

/** The games worth listing in the recents strip: known ones, newest first. */
export const recentGames = (recents: readonly RecentPlay[], limit = 6) =>
  recents.map((r) => CATALOGUE.find((e) => e.id === r.gameId)).filter((e) => e !== undefined).slice(0, limit);

/** The local records with the highest best. */
export function topLocalScores(scores: Record<string, ScoreRecord>, limit = 5): { gameId: string; record: ScoreRecord }[] {
  return Object.entries(scores)
    .map(([gameId, record]) => ({ gameId, record }))
    .sort((a, b) => b.record.best - a.record.best)
    .slice(0, limit);
}

/** A score or a count with the interface language's digits and separators. */
export const scoreText = (n: number) => formatNumber(n);
