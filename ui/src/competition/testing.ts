// Records of the competition commands as the back end answers them, for the
// tests: every field present, the given ones over neutral values.
import type { TeamMatch, TeamMatchMember, TeamMatchSummary } from '../generated/competition.records';

export const teamMatchSummary = (o: Partial<TeamMatchSummary> & Pick<TeamMatchSummary, 'match_id'>): TeamMatchSummary => ({
  game_slug: 'cs2', mode: '5v5', team_a_party_id: 1, team_b_party_id: 2, team_a_avg_rating: 1500, team_b_avg_rating: 1500, status: 'ended', winner_team: null,
  started_at: '2026-12-19T21:05:00Z', ended_at: null, ...o,
});

export const teamMatchMember = (o: Partial<TeamMatchMember> & Pick<TeamMatchMember, 'user_id' | 'rating_before'>): TeamMatchMember => ({
  match_id: 1, team: 'A', rating_after: null, result: null, kills: null, deaths: null, score: null, pseudo: null, ...o,
});

export const teamMatchDetail = (o: Partial<TeamMatch> & Pick<TeamMatch, 'id'>): TeamMatch => ({
  game_slug: 'cs2', mode: '5v5', team_a_party_id: 1, team_b_party_id: 2, team_a_avg_rating: 1500, team_b_avg_rating: 1500, host_user_id: null, host_score: null,
  host_vpn_ip: null, dedicated_container_id: null, selected_map: null, selected_mode: null, status: 'ended', winner_team: null, started_at: '2026-12-19T21:05:00Z',
  ended_at: null, members: [], votes: [], ...o,
});
