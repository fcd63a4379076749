// Commands of tournaments and leagues. The back end answers with snake_case
// records; the screens read the camelCase shapes below (string ids).
// Creations and league registrations are counted by the usage tracker once
// they succeed.
import { type Bracket as BracketRecord, COMPETITION_REPLY_DECODERS, type CompetitionCommandTypes, type LeagueLadderLine, type LeagueStanding, type LeagueTournament as LeagueTournamentRecord, type LeagueTournamentCreateArgs, type LocalTournament, type LocalTournamentArgs, type Tournament, type TournamentCreateArgs, type TournamentMatch, type TournamentParticipant } from '../../generated/competition.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import { trackActivity } from '../../social';

const typed = typedCommandsOf<CompetitionCommandTypes>(COMPETITION_REPLY_DECODERS);
/** Group-tournament and party ids travel as numbers; one past the safe range stays text and is refused by the back end
 *  (the records type them as numbers). */
export const idArg = (id: string): number => (/^\d+$/.test(id) && Number.isSafeInteger(Number(id)) ? Number(id) : (id as unknown as number));

export interface SimpleTournament {
  id: string; name: string; game: string; maxPlayers: number; format: string; status: string;
  ownerId: string; createdAt: string; city?: string; country?: string;
}
export interface BracketMatch {
  id: string; bracket: 'winners' | 'losers' | 'grand_final'; round: number; position: number;
  slot1Seed: number | null; slot2Seed: number | null; nextWinnerMatchId: string | null; nextLoserMatchId: string | null;
}
export interface Bracket { tournamentId: string; format: string; participants: number; wbRounds: number; lbRounds: number; matches: BracketMatch[] }
export interface GroupTournament {
  id: string; groupId: string; createdBy: number; game: string; format: string; maxParticipants: number; teamSize: number;
  state: string; startsAt: string | null; finishedAt: string | null; championPartyId: string | null; createdAt: string | null;
}
export interface Participant {
  tournamentId: string; partyId: string; registeredAt: string | null; checkedIn: boolean; checkedInAt: string | null;
  seed: number | null; avgEloAtSeed: number | null; eliminatedAt: string | null; finalRank: number | null; partyTitle: string;
}
export interface GroupMatch {
  id: string; tournamentId: string; bracket: string; round: number; position: number; slot1PartyId: string | null;
  slot2PartyId: string | null; winnerPartyId: string | null; nextWinnerMatchId: string | null; nextLoserMatchId: string | null;
  mmMatchId: string | null; state: string;
}

export function toSimpleTournament(r: LocalTournament): SimpleTournament {
  return { id: r.id, name: r.name, game: r.game, maxPlayers: r.max_players, format: r.format, status: r.status, ownerId: r.owner_id, createdAt: r.created_at };
}

const bracketName = (s: string): BracketMatch['bracket'] => (s === 'losers' ? 'losers' : s.startsWith('grand_final') ? 'grand_final' : 'winners');
const idOrNull = (id: number | null) => (id === null ? null : String(id));

export function toBracket(b: BracketRecord): Bracket {
  return {
    tournamentId: b.tournament_id, format: b.format, participants: b.participants, wbRounds: b.wb_rounds, lbRounds: b.lb_rounds,
    matches: b.matches.map((m) => ({
      id: m.id, bracket: bracketName(m.bracket), round: m.round, position: m.position, slot1Seed: m.slot1_seed, slot2Seed: m.slot2_seed,
      nextWinnerMatchId: m.next_winner_match_id, nextLoserMatchId: m.next_loser_match_id,
    })),
  };
}

export function toGroupTournament(t: Tournament): GroupTournament {
  return {
    id: String(t.id), groupId: t.group_id, createdBy: t.created_by, game: t.game, format: t.format, maxParticipants: t.max_participants,
    teamSize: t.team_size, state: t.state, startsAt: t.starts_at, finishedAt: t.finished_at, championPartyId: idOrNull(t.champion_party_id),
    createdAt: t.created_at,
  };
}

export function toParticipant(p: TournamentParticipant): Participant {
  return {
    tournamentId: String(p.tournament_id), partyId: String(p.party_id), registeredAt: p.registered_at, checkedIn: p.checked_in,
    checkedInAt: p.checked_in_at, seed: p.seed, avgEloAtSeed: p.avg_elo_at_seed, eliminatedAt: p.eliminated_at, finalRank: p.final_rank,
    partyTitle: p.party_title ?? '',
  };
}

export function toGroupMatch(m: TournamentMatch): GroupMatch {
  return {
    id: m.id, tournamentId: String(m.tournament_id), bracket: m.bracket, round: m.round, position: m.position,
    slot1PartyId: idOrNull(m.slot1_party_id), slot2PartyId: idOrNull(m.slot2_party_id), winnerPartyId: idOrNull(m.winner_party_id),
    nextWinnerMatchId: m.next_winner_match_id, nextLoserMatchId: m.next_loser_match_id, mmMatchId: idOrNull(m.mm_match_id), state: m.state,
  };
}

export type StandingRow = LeagueStanding;
export type LadderRow = LeagueLadderLine;
export type LeagueTournament = Omit<LeagueTournamentRecord, 'status'> & { status: 'open' | 'live' | 'closed' };
export type RegisterResult = 'ok' | 'full' | 'closed' | 'already';

/** The screen's record: the decoded one, its status narrowed to the three known. */
export function toLeagueTournament(r: LeagueTournamentRecord): LeagueTournament {
  return { ...r, status: r.status === 'live' || r.status === 'closed' ? r.status : 'open' };
}
/** The register reply: any word but ok, full and closed means "already registered". */
export function toRegisterResult(s: string): RegisterResult {
  return s === 'ok' || s === 'full' || s === 'closed' ? s : 'already';
}

export type NewSimpleTournament = LocalTournamentArgs;
export type NewGroupTournament = TournamentCreateArgs;
export type NewLeagueTournament = LeagueTournamentCreateArgs;

export const tournamentsApi = {
  create: async (t: NewSimpleTournament) => {
    const v = await typed.withToken('tournament_create', { ...t });
    trackActivity('tournament_create');
    return toSimpleTournament(v);
  },
  list: async () => (await typed.withToken('tournament_list')).map(toSimpleTournament),
  generateBracket: async (tournamentId: string, participants: number, format: string) =>
    toBracket(await typed.call('tournament_generate_bracket', { tournamentId, participants, format })),
  assignServer: (tournamentId: string, serverId: string) => typed.call('tournament_assign_server', { tournamentId, serverId }),
  seedPlayers: async (players: { id: string; username: string; score: number }[], maxPlayers: number) =>
    (await typed.call('tournament_seed_players', { players, maxPlayers })).map((p) => ({ id: p.id, username: p.username, score: p.score ?? 0, seed: p.seed })),

  groupCreate: async (t: NewGroupTournament) => {
    const v = await typed.withToken('tournament_v1_create', { ...t });
    trackActivity('tournament_v1_create');
    return toGroupTournament(v);
  },
  groupGet: async (tournamentId: string) => toGroupTournament(await typed.withToken('tournament_v1_get', { tournamentId: idArg(tournamentId) })),
  listByGroup: async (groupId: string, limit: number | null) => (await typed.withToken('tournament_v1_list_by_group', { groupId, limit })).map(toGroupTournament),
  participants: async (tournamentId: string) =>
    (await typed.withToken('tournament_v1_participants_list', { tournamentId: idArg(tournamentId) })).map(toParticipant),
  matches: async (tournamentId: string) => (await typed.withToken('tournament_v1_matches_list', { tournamentId: idArg(tournamentId) })).map(toGroupMatch),
  palmares: (userId: number | null) => typed.withToken('tournament_v1_palmares_get', { userId }),
  registerParty: (tournamentId: string, partyId: string) =>
    typed.withToken('tournament_v1_register_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
  unregisterParty: (tournamentId: string, partyId: string) =>
    typed.withToken('tournament_v1_unregister_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
  checkinParty: (tournamentId: string, partyId: string) =>
    typed.withToken('tournament_v1_checkin_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
};

export const leaguesApi = {
  standings: (game: string) => typed.withToken('league_standings', { game }),
  ladder: (game: string) => typed.withToken('league_ladder', { game }),
  tournaments: async () => (await typed.withToken('league_tournament_list')).map(toLeagueTournament),
  create: async (t: NewLeagueTournament) => {
    const v = await typed.withToken('league_tournament_create', { ...t });
    trackActivity('league_tournament_create');
    return toLeagueTournament(v);
  },
  register: async (tournamentId: string) => {
    const v = await typed.withToken('league_tournament_register', { tournamentId });
    trackActivity('league_tournament_register');
    return toRegisterResult(v);
  },
  unregister: (tournamentId: string) => typed.withToken('league_tournament_unregister', { tournamentId }),
};
