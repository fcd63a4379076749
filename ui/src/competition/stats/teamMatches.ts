// Team matches as the history list and the group's counters read them, from
// the history's summary rows.
import type { TeamMatchSummary } from '../../generated/competition.records';
import { formatDateTime } from '../../shell/i18n/time';

export interface TeamMatch {
  matchId: number;
  gameSlug: string;
  mode: string;
  status: string;
  winnerTeam: 'A' | 'B' | null;
  startedAt: string;
  endedAt: string | null;
  teamAAvgRating: number;
  teamBAvgRating: number;
}

/** Statuses of a match still being played or settled. */
export const LIVE_STATUSES = ['running', 'vote_in_progress', 'spawning', 'pending', 'reporting'] as const;

/** The screen's row; the winner narrowed to the teams (the back end stores "A", "B" or none for a draw). */
export function teamMatchFromRow(r: TeamMatchSummary): TeamMatch {
  const winner = r.winner_team;
  return {
    matchId: r.match_id,
    gameSlug: r.game_slug,
    mode: r.mode,
    status: r.status,
    winnerTeam: winner === 'A' || winner === 'B' ? winner : null,
    startedAt: r.started_at,
    endedAt: r.ended_at,
    teamAAvgRating: r.team_a_avg_rating,
    teamBAvgRating: r.team_b_avg_rating,
  };
}

/** The matches of a history reply, in its order. */
export const teamMatchesFrom = (reply: TeamMatchSummary[]): TeamMatch[] => reply.map(teamMatchFromRow);

export interface TeamMatchCounts { total: number; live: number; ended: number; disputed: number }

/** The counters of a list of matches: every match counts in the total, a
 *  cancelled one in no other counter. */
export function teamMatchCounts(matches: TeamMatch[]): TeamMatchCounts {
  const live = new Set<string>(LIVE_STATUSES);
  return {
    total: matches.length,
    live: matches.filter((m) => live.has(m.status)).length,
    ended: matches.filter((m) => m.status === 'ended').length,
    disputed: matches.filter((m) => m.status === 'ended_disputed').length,
  };
}

/** How a row is coloured: a settled result, a disputed one, or a live match. */
export function statusTone(status: string): 'ended' | 'disputed' | 'live' {
  if (status === 'ended') return 'ended';
  if (status === 'ended_disputed') return 'disputed';
  return 'live';
}

export const winnerLabel = (m: TeamMatch) => (m.winnerTeam ? `Team ${m.winnerTeam}` : '—');

/** Day, month, hours and minutes of a stored time in the reader's time zone;
 *  a missing or unreadable time is a dash. */
export function shortTime(iso: string | null, locale = 'fr-FR', timeZone?: string): string {
  if (!iso) return '—';
  return formatDateTime(new Date(iso), { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', timeZone }, locale) || '—';
}
