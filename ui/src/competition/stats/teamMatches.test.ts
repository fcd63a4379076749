import { describe, expect, it } from 'vitest';
import type { TeamMatchSummary } from '../../generated/competition.records';
import { teamMatchSummary } from '../testing';
import { shortTime, statusTone, teamMatchCounts, teamMatchFromRow, teamMatchesFrom, winnerLabel, type TeamMatch } from './teamMatches';

const row = (over: Partial<TeamMatchSummary> = {}) =>
  teamMatchSummary({ match_id: 7, team_a_avg_rating: 1512, team_b_avg_rating: 1488, winner_team: 'A', ended_at: '2026-12-19T21:50:00Z', ...over });
const of = (status: string) => teamMatchFromRow(row({ status }));

describe('team match rows', () => {
  it('reads a history row', () => {
    expect(teamMatchFromRow(row())).toEqual({
      matchId: 7, gameSlug: 'cs2', mode: '5v5', status: 'ended', winnerTeam: 'A', startedAt: '2026-12-19T21:05:00Z', endedAt: '2026-12-19T21:50:00Z', teamAAvgRating: 1512, teamBAvgRating: 1488,
    });
  });

  it.each([
    ['A', 'Team A'], ['B', 'Team B'], ['b', '—'], [' A ', '—'], ['draw', '—'], [null, '—'], ['', '—'],
  ])('shows the winner %j as %s', (winner, label) => {
    expect(winnerLabel(teamMatchFromRow(row({ winner_team: winner })))).toBe(label);
  });

  it('reads a live match without an end or a winner', () => {
    const m = teamMatchFromRow(row({ match_id: 12, status: 'running', winner_team: null, ended_at: null }));
    expect(m).toMatchObject({ matchId: 12, status: 'running', endedAt: null, winnerTeam: null });
    expect(teamMatchFromRow(row({ status: 'reporting', ended_at: '2026-12-19T21:55:00Z' })).endedAt).toBe('2026-12-19T21:55:00Z');
  });

  it('keeps the order of the history', () => {
    expect(teamMatchesFrom([row(), row({ match_id: 8 })]).map((m) => m.matchId)).toEqual([7, 8]);
    expect(teamMatchesFrom([])).toEqual([]);
  });
});

describe('counters', () => {
  it('counts the live states, the ended and the disputed matches; every match is in the total', () => {
    const matches: TeamMatch[] = ['running', 'vote_in_progress', 'spawning', 'pending', 'reporting', 'ended', 'ended', 'ended_disputed', 'cancelled'].map(of);
    expect(teamMatchCounts(matches)).toEqual({ total: 9, live: 5, ended: 2, disputed: 1 });
    expect(teamMatchCounts([])).toEqual({ total: 0, live: 0, ended: 0, disputed: 0 });
  });

  it.each([['ended', 'ended'], ['ended_disputed', 'disputed'], ['reporting', 'live'], ['cancelled', 'live']])('colours %s as %s', (status, tone) => {
    expect(statusTone(status)).toBe(tone);
  });
});

describe('times', () => {
  it('shows day, month, hours and minutes, and a dash for no or an unreadable time', () => {
    expect(shortTime('2026-12-19T21:05:00Z', 'fr-FR', 'UTC')).toBe('19/12 21:05');
    expect(shortTime(null)).toBe('—');
    expect(shortTime('demain')).toBe('—');
  });
});
