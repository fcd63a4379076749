// Test set-up of the hub's tests: a signed-in user 7, a bridge double, the
// hub's stores emptied and real timers back after each test.
import { afterEach, beforeEach, vi } from 'vitest';
import { signedInDouble } from '../../competition/testSupport';
import type { BridgeDouble } from '../../shell/bridge/double';
import type { LeaderboardLine, MinigameMyRank, ScoreStanding } from '../../generated/games.records';
import { useOnlineDuelStore } from './duelStore';
import { useAchievementToasts, useAchievementsStore, useLocalScoresStore, useMiniGamesStore } from './stores';

/** The answer of a score submission, with the fields a case gives. */
export const standing = (o: Partial<ScoreStanding> = {}): ScoreStanding => ({
  is_new_best: false, best_score: 0, plays: 1, rank: 1, total_players: 1, is_top1: false, gems_awarded: 0, gems_balance: 0, ...o,
});
/** The caller's rank in one game. */
export const myRank = (o: Partial<MinigameMyRank> = {}): MinigameMyRank => ({ game: 'snake', best_score: 0, rank: 0, plays: 0, total_players: 0, ...o });
/** One leaderboard line. */
export const boardLine = (o: Partial<LeaderboardLine> = {}): LeaderboardLine => ({
  user_id: 1, pseudo: 'p', nickname: null, avatar: null, city: null, country: null, game: 'snake', best_score: 0, plays: 1,
  last_played: '2026-01-01T00:00:00Z', ...o,
});

/** Installs the set-up; the returned function gives the current double. */
export function hubDouble(): () => BridgeDouble {
  const double = signedInDouble();
  beforeEach(() => {
    useMiniGamesStore.getState().reset();
    useLocalScoresStore.getState().resetAll();
    useAchievementsStore.getState().reset();
    useOnlineDuelStore.getState().reset();
    useAchievementToasts.setState({ queue: [] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  return double;
}
