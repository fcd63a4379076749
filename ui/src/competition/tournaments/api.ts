// Commands of tournaments and leagues. The back end answers with snake_case
// records; the screens read the camelCase shapes below. Creations and league
// registrations are counted by the usage tracker once they succeed.
import type { CompetitionCommand } from '../../generated/competition';
import { commandsOf } from '../../shell/bridge/calls';
import { trackActivity } from '../../social/activity';

const competition = commandsOf<CompetitionCommand>();
type Raw = Record<string, unknown>;

const obj = (v: unknown): Raw => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Raw) : {});
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const pick = (r: Raw, ...keys: string[]): unknown => {
  for (const k of keys) if (r[k] !== undefined) return r[k];
  return undefined;
};
const str = (v: unknown, d = ''): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : d);
const strOrNull = (v: unknown): string | null => (v === null || v === undefined ? null : str(v));
const num = (v: unknown, d = 0): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : d;
};
const numOrNull = (v: unknown): number | null => {
  if (v === null || v === undefined) return null;
  const n = num(v, NaN);
  return Number.isNaN(n) ? null : n;
};
/** Group-tournament and party ids travel as numbers; one past the safe range stays text and is refused by the back end. */
export const idArg = (id: string): number | string => (/^\d+$/.test(id) && Number.isSafeInteger(Number(id)) ? Number(id) : id);
const bool = (v: unknown) => v === true || v === 1 || v === '1';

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
export interface Palmares {
  totalTournaments: number; gold: number; silver: number; bronze: number; top8: number;
  byGame: { game: string; played: number; bestRank: number | null; gold: number }[];
  entries: { userId: number; tournamentId: string; partyId: string; finalRank: number | null; game: string; finishedAt: string | null }[];
}

export function toSimpleTournament(v: unknown): SimpleTournament {
  const r = obj(v);
  const t: SimpleTournament = {
    id: str(r.id), name: str(r.name), game: str(r.game), maxPlayers: num(pick(r, 'max_players', 'maxPlayers'), 8),
    format: str(r.format), status: str(r.status), ownerId: str(pick(r, 'owner_id', 'ownerId')), createdAt: str(pick(r, 'created_at', 'createdAt')),
  };
  if (typeof r.city === 'string') t.city = r.city;
  if (typeof r.country === 'string') t.country = r.country;
  return t;
}

const bracketName = (v: unknown): BracketMatch['bracket'] => {
  const s = str(v);
  return s === 'losers' ? 'losers' : s.startsWith('grand_final') ? 'grand_final' : 'winners';
};

export function toBracket(v: unknown): Bracket {
  const r = obj(v);
  return {
    tournamentId: str(pick(r, 'tournament_id', 'tournamentId')), format: str(r.format), participants: num(r.participants),
    wbRounds: num(pick(r, 'wb_rounds', 'wbRounds')), lbRounds: num(pick(r, 'lb_rounds', 'lbRounds')),
    matches: arr(r.matches).map((m) => {
      const x = obj(m);
      return {
        id: str(x.id), bracket: bracketName(x.bracket), round: num(x.round, 1), position: num(x.position, 1),
        slot1Seed: numOrNull(pick(x, 'slot1_seed', 'slot1Seed')), slot2Seed: numOrNull(pick(x, 'slot2_seed', 'slot2Seed')),
        nextWinnerMatchId: strOrNull(pick(x, 'next_winner_match_id', 'nextWinnerMatchId')),
        nextLoserMatchId: strOrNull(pick(x, 'next_loser_match_id', 'nextLoserMatchId')),
      };
    }),
  };
}

export function toGroupTournament(v: unknown): GroupTournament {
  const r = obj(v);
  return {
    id: str(r.id), groupId: str(pick(r, 'group_id', 'groupId')), createdBy: num(pick(r, 'created_by', 'createdBy')),
    game: str(r.game), format: str(r.format), maxParticipants: num(pick(r, 'max_participants', 'maxParticipants'), 8),
    teamSize: num(pick(r, 'team_size', 'teamSize'), 5), state: str(r.state),
    startsAt: strOrNull(pick(r, 'starts_at', 'startsAt')), finishedAt: strOrNull(pick(r, 'finished_at', 'finishedAt')),
    championPartyId: strOrNull(pick(r, 'champion_party_id', 'championPartyId')), createdAt: strOrNull(pick(r, 'created_at', 'createdAt')),
  };
}

export function toParticipant(v: unknown): Participant {
  const r = obj(v);
  return {
    tournamentId: str(pick(r, 'tournament_id', 'tournamentId')), partyId: str(pick(r, 'party_id', 'partyId')),
    registeredAt: strOrNull(pick(r, 'registered_at', 'registeredAt')), checkedIn: bool(pick(r, 'checked_in', 'checkedIn')),
    checkedInAt: strOrNull(pick(r, 'checked_in_at', 'checkedInAt')), seed: numOrNull(r.seed),
    avgEloAtSeed: numOrNull(pick(r, 'avg_elo_at_seed', 'avgEloAtSeed')), eliminatedAt: strOrNull(pick(r, 'eliminated_at', 'eliminatedAt')),
    finalRank: numOrNull(pick(r, 'final_rank', 'finalRank')), partyTitle: str(pick(r, 'party_title', 'partyTitle')),
  };
}

export function toGroupMatch(v: unknown): GroupMatch {
  const r = obj(v);
  return {
    id: str(r.id), tournamentId: str(pick(r, 'tournament_id', 'tournamentId')), bracket: str(r.bracket), round: num(r.round, 1),
    position: num(r.position, 1), slot1PartyId: strOrNull(pick(r, 'slot1_party_id', 'slot1PartyId')),
    slot2PartyId: strOrNull(pick(r, 'slot2_party_id', 'slot2PartyId')), winnerPartyId: strOrNull(pick(r, 'winner_party_id', 'winnerPartyId')),
    nextWinnerMatchId: strOrNull(pick(r, 'next_winner_match_id', 'nextWinnerMatchId')),
    nextLoserMatchId: strOrNull(pick(r, 'next_loser_match_id', 'nextLoserMatchId')),
    mmMatchId: strOrNull(pick(r, 'mm_match_id', 'mmMatchId')), state: str(r.state),
  };
}

export function toPalmares(v: unknown): Palmares {
  const r = obj(v);
  return {
    totalTournaments: num(pick(r, 'total_tournaments', 'totalTournaments')), gold: num(r.gold), silver: num(r.silver),
    bronze: num(r.bronze), top8: num(r.top8),
    byGame: arr(pick(r, 'by_game', 'byGame')).map((g) => {
      const x = obj(g);
      return { game: str(x.game), played: num(x.played), bestRank: numOrNull(pick(x, 'best_rank', 'bestRank')), gold: num(x.gold) };
    }),
    entries: arr(r.entries).map((e) => {
      const x = obj(e);
      return {
        userId: num(pick(x, 'user_id', 'userId')), tournamentId: str(pick(x, 'tournament_id', 'tournamentId')),
        partyId: str(pick(x, 'party_id', 'partyId')), finalRank: numOrNull(pick(x, 'final_rank', 'finalRank')),
        game: str(x.game), finishedAt: strOrNull(pick(x, 'finished_at', 'finishedAt')),
      };
    }),
  };
}

export interface StandingRow { username: string; rating: number; wins: number; losses: number; isSelf: boolean }
export interface LadderRow extends StandingRow { streak: number }
export interface LeagueTournament {
  id: string; title: string; game: string; cityId: string; format: string; startsAt: number; prizeGems: number; slots: number;
  registered: number; minLeague: string | null; status: 'open' | 'live' | 'closed'; selfRegistered: boolean;
}
export type RegisterResult = 'ok' | 'full' | 'closed' | 'already';

const toStanding = (v: unknown): StandingRow => {
  const r = obj(v);
  return { username: str(r.username), rating: num(r.rating, 1000), wins: num(r.wins), losses: num(r.losses), isSelf: bool(pick(r, 'isSelf', 'is_self')) };
};
export function toLeagueTournament(v: unknown): LeagueTournament {
  const r = obj(v);
  const status = str(r.status);
  return {
    id: str(r.id), title: str(r.title), game: str(r.game), cityId: str(pick(r, 'cityId', 'city_id')), format: str(r.format),
    startsAt: num(pick(r, 'startsAt', 'starts_at')), prizeGems: num(pick(r, 'prizeGems', 'prize_gems')), slots: num(r.slots, 16),
    registered: num(r.registered), minLeague: strOrNull(pick(r, 'minLeague', 'min_league')) || null,
    status: status === 'live' || status === 'closed' ? status : 'open', selfRegistered: bool(pick(r, 'selfRegistered', 'self_registered')),
  };
}
/** The register reply: any word but ok, full and closed means "already registered". */
export function toRegisterResult(v: unknown): RegisterResult {
  const s = typeof v === 'string' ? v : str(obj(v).result ?? obj(v).status);
  return s === 'ok' || s === 'full' || s === 'closed' ? s : 'already';
}

export interface NewSimpleTournament { name: string; game: string; maxPlayers: number; format: string }
export interface NewGroupTournament { groupId: string; game: string; format: string; maxParticipants: number; teamSize: number; startsAt: string }
export interface NewLeagueTournament {
  title: string; game: string; cityId: string; format: string; startsAt: number; prizeGems: number; slots: number; minLeague: string | null;
}

export const tournamentsApi = {
  create: async (t: NewSimpleTournament) => {
    const v = await competition.withToken<unknown>('tournament_create', { ...t });
    trackActivity('tournament_create');
    return toSimpleTournament(v);
  },
  list: async () => (await competition.withToken<unknown>('tournament_list').then(arr)).map(toSimpleTournament),
  generateBracket: async (tournamentId: string, participants: number, format: string) =>
    toBracket(await competition.withToken<unknown>('tournament_generate_bracket', { tournamentId, participants, format })),
  assignServer: (tournamentId: string, serverId: string) => competition.withToken<unknown>('tournament_assign_server', { tournamentId, serverId }),
  seedPlayers: async (players: { id: string; username: string; score: number }[], maxPlayers: number) =>
    arr(await competition.withToken<unknown>('tournament_seed_players', { players, maxPlayers })).map((p) => {
      const x = obj(p);
      return { id: str(x.id), username: str(x.username), score: num(x.score), seed: num(x.seed) };
    }),

  groupCreate: async (t: NewGroupTournament) => {
    const v = await competition.withToken<unknown>('tournament_v1_create', { ...t });
    trackActivity('tournament_v1_create');
    return toGroupTournament(v);
  },
  groupGet: async (tournamentId: string) => toGroupTournament(await competition.withToken<unknown>('tournament_v1_get', { tournamentId: idArg(tournamentId) })),
  listByGroup: async (groupId: string, limit: number | null) =>
    arr(await competition.withToken<unknown>('tournament_v1_list_by_group', { groupId, limit })).map(toGroupTournament),
  participants: async (tournamentId: string) =>
    arr(await competition.withToken<unknown>('tournament_v1_participants_list', { tournamentId: idArg(tournamentId) })).map(toParticipant),
  matches: async (tournamentId: string) =>
    arr(await competition.withToken<unknown>('tournament_v1_matches_list', { tournamentId: idArg(tournamentId) })).map(toGroupMatch),
  palmares: async (userId: number | null) => toPalmares(await competition.withToken<unknown>('tournament_v1_palmares_get', { userId })),
  registerParty: (tournamentId: string, partyId: string) => competition.withToken<unknown>('tournament_v1_register_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
  unregisterParty: (tournamentId: string, partyId: string) => competition.withToken<unknown>('tournament_v1_unregister_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
  checkinParty: (tournamentId: string, partyId: string) => competition.withToken<unknown>('tournament_v1_checkin_party', { tournamentId: idArg(tournamentId), partyId: idArg(partyId) }),
};

export const leaguesApi = {
  standings: async (game: string) => arr(await competition.withToken<unknown>('league_standings', { game })).map(toStanding),
  ladder: async (game: string) =>
    arr(await competition.withToken<unknown>('league_ladder', { game })).map((v): LadderRow => ({ ...toStanding(v), streak: num(obj(v).streak) })),
  tournaments: async () => arr(await competition.withToken<unknown>('league_tournament_list')).map(toLeagueTournament),
  create: async (t: NewLeagueTournament) => {
    const v = await competition.withToken<unknown>('league_tournament_create', { ...t });
    trackActivity('league_tournament_create');
    return toLeagueTournament(v);
  },
  register: async (tournamentId: string) => {
    const v = await competition.withToken<unknown>('league_tournament_register', { tournamentId });
    trackActivity('league_tournament_register');
    return toRegisterResult(v);
  },
  unregister: (tournamentId: string) => competition.withToken<unknown>('league_tournament_unregister', { tournamentId }),
};
