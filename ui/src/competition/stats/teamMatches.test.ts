import { describe, expect, it } from 'vitest';
import { shortTime, statusTone, teamMatchCounts, teamMatchFromRow, teamMatchesFrom, winnerLabel, type TeamMatch } from './teamMatches';

const row = (over: Record<string, unknown> = {}) => ({
  match_id: 7, game_slug: 'cs2', mode: '5v5', team_a_party_id: 1, team_b_party_id: 2, team_a_avg_rating: 1512, team_b_avg_rating: 1488,
  status: 'ended', winner_team: 'A', started_at: '2026-12-19T21:05:00Z', ended_at: '2026-12-19T21:50:00Z', ...over,
});
const of = (status: string) => teamMatchFromRow(row({ status }));

describe('team match rows', () => {
  it('reads a history row', () => {
    expect(teamMatchFromRow(row())).toEqual({
      matchId: 7, gameSlug: 'cs2', mode: '5v5', status: 'ended', winnerTeam: 'A', startedAt: '2026-12-19T21:05:00Z', endedAt: '2026-12-19T21:50:00Z', teamAAvgRating: 1512, teamBAvgRating: 1488,
    });
  });

  it.each([
    ['A', 'Team A'], ['B', 'Team B'], ['b', 'Team B'], ['draw', '—'], [null, '—'], ['', '—'], [3, '—'],
  ])('shows the winner %j as %s', (winner, label) => {
    expect(winnerLabel(teamMatchFromRow(row({ winner_team: winner })))).toBe(label);
  });

  it('reads a live match without an end and odd fields as empty values', () => {
    const m = teamMatchFromRow({ match_id: '12', status: 'running', winner_team: null, ended_at: null, team_a_avg_rating: 'x', team_b_avg_rating: 1500.7 });
    expect(m).toMatchObject({ matchId: 12, gameSlug: '', endedAt: null, winnerTeam: null, teamAAvgRating: 0, teamBAvgRating: 1500 });
  });

  it('reads anything but a list of objects as no match', () => {
    expect(teamMatchesFrom(null)).toEqual([]);
    expect(teamMatchesFrom({ match_id: 1 })).toEqual([]);
    expect(teamMatchesFrom([row(), null, 'x', [1], row({ match_id: 8 })]).map((m) => m.matchId)).toEqual([7, 8]);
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
