// Commands of the mini-games: scores, play time, leaderboards, staff tools,
// the two-player relay, duel settlement and quiz author rewards. The back end
// answers snake_case records; the readers below keep them lenient (a missing
// field takes a neutral value) so one odd answer never breaks a screen.
import type { GamesCommand } from '../generated/games';
import { commandsOf } from '../shell/bridge/calls';
import { trackActivity } from '../social/activity';

const games = commandsOf<GamesCommand>();
type Raw = Record<string, unknown>;

const obj = (v: unknown): Raw => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Raw) : {});
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const str = (v: unknown, d = ''): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : d);
const num = (v: unknown, d = 0): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : d;
};
const bool = (v: unknown) => v === true || v === 1 || v === '1';

export interface ScoreSubmitResult { isNewBest: boolean; rank: number; totalPlayers: number; isTop1: boolean; gemsAwarded: number; gemsBalance: number }
export interface MyRank { rank: number; bestScore: number; totalPlayers: number }
export interface LeaderboardEntry {
  rank: number; userId: number; pseudo: string; nickname: string | null; avatar: string | null; city: string | null;
  country: string | null; game: string; bestScore: number; plays: number; lastPlayed: string;
}
export interface NetSession {
  id: number; code: string; gameSlug: string; role: 'host' | 'guest'; hostUser: number; guestUser: number | null;
  opponentId: number | null; opponentPseudo: string | null; status: string; source: string;
}
export interface NetStatus { status: 'matched' | 'waiting' | 'idle' | string; session: NetSession | null }
export interface NetPull { session: NetSession | null; opponentPayload: string | null; opponentUpdatedAt: string | null }
export interface DuelSettlement { settled: boolean; stake: number; loserPaid: number; quenzoTopup: number; loserBalance: number; winnerId: number }

/** The scope text of a leaderboard: "global" for the world (and whenever the
 *  place it needs is unknown), "country:FR", "city:Lyon" or "city:Lyon,FR". */
export type LeaderboardScope = { kind: 'world' } | { kind: 'country'; country?: string | null } | { kind: 'city'; city?: string | null; country?: string | null };
export function scopeArg(scope: LeaderboardScope): string {
  if (scope.kind === 'country' && scope.country) return `country:${scope.country}`;
  if (scope.kind === 'city' && scope.city) return scope.country ? `city:${scope.city},${scope.country}` : `city:${scope.city}`;
  return 'global';
}

export function toNetSession(v: unknown): NetSession | null {
  const r = obj(v);
  if (r.id === undefined) return null;
  const optNum = (x: unknown) => (x === null || x === undefined ? null : num(x));
  return {
    id: num(r.id), code: str(r.code), gameSlug: str(r.game_slug), role: str(r.role) === 'guest' ? 'guest' : 'host',
    hostUser: num(r.host_user), guestUser: optNum(r.guest_user), opponentId: optNum(r.opponent_id),
    opponentPseudo: r.opponent_pseudo === null || r.opponent_pseudo === undefined ? null : str(r.opponent_pseudo),
    status: str(r.status), source: str(r.source),
  };
}
const toStatus = (v: unknown): NetStatus => {
  const r = obj(v);
  return { status: str(r.status, 'idle'), session: toNetSession(r.session) };
};
const toEntry = (v: unknown, i: number): LeaderboardEntry => {
  const r = obj(v);
  const optStr = (x: unknown) => (x === null || x === undefined || x === '' ? null : str(x));
  return {
    rank: i + 1, userId: num(r.user_id), pseudo: str(r.pseudo), nickname: optStr(r.nickname), avatar: optStr(r.avatar),
    city: optStr(r.city), country: optStr(r.country), game: str(r.game), bestScore: num(r.best_score), plays: num(r.plays),
    lastPlayed: str(r.last_played),
  };
};

export const scoresApi = {
  async submit(game: string, score: number): Promise<ScoreSubmitResult> {
    const r = obj(await games.withToken('minigame_score_submit', { game, score }));
    trackActivity(`minigame_score:${game}`);
    return {
      isNewBest: bool(r.is_new_best), rank: num(r.rank), totalPlayers: num(r.total_players), isTop1: bool(r.is_top1),
      gemsAwarded: num(r.gems_awarded), gemsBalance: num(r.gems_balance),
    };
  },
  async myRank(game: string): Promise<MyRank> {
    const r = obj(await games.withToken('minigame_my_rank', { game }));
    return { rank: num(r.rank), bestScore: num(r.best_score), totalPlayers: num(r.total_players) };
  },
  /** `game` undefined: the all-games list. */
  async leaderboard(game: string | undefined, scope: LeaderboardScope = { kind: 'world' }, limit = 50): Promise<LeaderboardEntry[]> {
    const args: Record<string, unknown> = { scope: scopeArg(scope), limit };
    if (game) args.game = game;
    return arr(await games.call('minigame_leaderboard', args)).map(toEntry);
  },
  async sessionStart(game: string): Promise<number> {
    const r = await games.withToken('minigame_session_start', { game });
    return num(typeof r === 'object' ? obj(r).id ?? obj(r).session_id : r);
  },
  sessionEnd: (sessionId: number, durationMs: number) =>
    games.withToken('minigame_session_end', { sessionId, durationMs: Math.max(0, Math.round(durationMs)) }),
};

export const staffApi = {
  overview: () => games.withToken<unknown>('admin_minigame_overview'),
  clearScores: (game: string) => games.withToken('admin_minigame_clear_scores', { game }),
  setEnabled: (game: string, enabled: boolean) => games.withToken('admin_minigame_set_enabled', { game, enabled }),
  disabledList: async (): Promise<string[]> => arr(await games.call('minigame_disabled_list')).map((v) => str(v)),
};

export const netApi = {
  quickJoin: async (gameSlug: string) => toStatus(await games.withToken('minigame_net_quick_join', { gameSlug })),
  status: async () => toStatus(await games.withToken('minigame_net_status')),
  cancel: () => games.withToken('minigame_net_cancel'),
  create: async (gameSlug: string) => toNetSession(await games.withToken('minigame_net_create', { gameSlug })),
  joinCode: async (code: string) => toNetSession(await games.withToken('minigame_net_join_code', { code })),
  push: (sessionId: number, payload: string) => games.withToken('minigame_net_push', { sessionId, payload }),
  async pull(sessionId: number): Promise<NetPull> {
    const r = obj(await games.withToken('minigame_net_pull', { sessionId }));
    const p = r.opponent_payload;
    return {
      session: toNetSession(r.session),
      opponentPayload: p === null || p === undefined ? null : typeof p === 'string' ? p : JSON.stringify(p),
      opponentUpdatedAt: r.opponent_updated_at === null || r.opponent_updated_at === undefined ? null : str(r.opponent_updated_at),
    };
  },
  leave: (sessionId: number) => games.withToken('minigame_net_leave', { sessionId }),
  async settleDuel(sessionId: number): Promise<DuelSettlement> {
    const r = obj(await games.withToken('minigame_duel_settle', { sessionId }));
    return {
      settled: bool(r.settled), stake: num(r.stake, 10), loserPaid: num(r.loser_paid), quenzoTopup: num(r.quenzo_topup),
      loserBalance: num(r.loser_balance), winnerId: num(r.winner_id),
    };
  },
  rewardThemeAuthor: (sessionId: number, authorId: number) =>
    games.withToken('quiz_theme_creator_reward', { sessionId, authorId }),
};
