// Commands of the parties area.
import { COMPETITION_REPLY_DECODERS, type CompetitionCommandTypes } from '../generated/competition.records';
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../generated/groups.records';
import { type GameGradesInput, PARTIES_REPLY_DECODERS, type PartiesCommandTypes, type PartyCreateArgs, type PartyFlagsDto, type PartyUpdateArgs } from '../generated/parties.records';
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../generated/servers.records';
import { typedCommandsOf } from '../shell/bridge/calls';
import { unlessOffered } from '../social/api';

export type { GroupParty, InviteCandidate, PartyInvitation, PartyMemberEntry } from '../generated/parties.records';

const typed = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);
const groups = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
const serversTyped = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
const competition = typedCommandsOf<CompetitionCommandTypes>(COMPETITION_REPLY_DECODERS);

export type NewParty = Required<PartyCreateArgs> & { visibility: 'group' | 'public' };
export type PartyChanges = Omit<PartyUpdateArgs, 'partyId'>;

export const partiesApi = {
  /** Parties of every group the caller may see, plus every public one. */
  globalList: () => typed.withToken('parties_global_list'),
  groupList: (groupId: string) => typed.withToken('group_party_list', { groupId }),
  get: (partyId: number) => typed.withToken('group_party_get', { partyId }),
  create: (a: NewParty) => typed.withToken('group_party_create', { ...a }),
  join: (partyId: number) => typed.withToken('group_party_join', { partyId }),
  leave: (partyId: number) => typed.withToken('group_party_leave', { partyId }),
  close: (partyId: number) => typed.withToken('group_party_close', { partyId }),
  members: (partyId: number) => typed.withToken('group_party_members', { partyId }),
  update: (partyId: number, c: PartyChanges) =>
    typed.withToken('group_party_update', { partyId, title: c.title ?? null, description: c.description ?? null, capacity: c.capacity ?? null, visibility: c.visibility ?? null }),
  /** The party kinds a group allows, and whether it keeps statistics. */
  flags: (groupId: string) => typed.withToken('group_party_flags_get', { groupId }),
  setFlags: (groupId: string, flags: PartyFlagsDto) => typed.withToken('group_party_flags_set', { groupId, flags }),
  /** A group's grade scale: {basis, thresholds}. */
  grades: (groupId: string) => typed.withToken('game_grades_get', { groupId }),
  gradesForParty: (partyId: number) => typed.withToken('game_grades_for_party', { partyId }),
  setGrades: (groupId: string, config: GameGradesInput) => typed.withToken('game_grades_set', { groupId, config }),

  myPermissions: (partyId: number) => typed.withToken('party_my_permissions', { partyId }),
  roles: (partyId: number) => typed.withToken('party_roles_list', { partyId }),
  roleMembers: (partyId: number) => typed.withToken('party_role_members_list', { partyId }),
  assignRole: (roleId: number, targetUserId: number) => typed.withToken('party_role_assign', { roleId, targetUserId }),
  unassignRole: (roleId: number, targetUserId: number) => typed.withToken('party_role_unassign', { roleId, targetUserId }),
  clearStats: (partyId: number) => typed.withToken('party_stats_clear', { partyId }),

  inviteCandidates: (partyId: number) => typed.withToken('party_invite_candidates', { partyId }),
  inviteSend: (partyId: number, toUserId: number) => typed.withToken('party_invite_send', { partyId, toUserId }),
  inviteInbox: () => typed.withToken('party_invite_inbox'),
  inviteRespond: (invitationId: number, accept: boolean) => typed.withToken('party_invite_respond', { invitationId, accept }),

  transferOffer: (partyId: number, toUserId: number) => typed.withToken('group_party_transfer_offer', { partyId, toUserId }),
  transferCancel: (offerId: number) => typed.withToken('group_party_transfer_cancel', { offerId }),
  transferInbox: () => typed.withToken('group_party_transfer_inbox'),
  transferRespond: (offerId: number, accept: boolean) => typed.withToken('group_party_transfer_respond', { offerId, accept }),

  tournamentMatches: (partyId: number) => typed.withToken('group_tournament_matches', { partyId }),
  tournamentStart: (partyId: number) => typed.withToken('group_tournament_start', { partyId }),
  tournamentReport: (matchId: number, winnerUserId: number) => typed.withToken('group_tournament_report_score', { matchId, winnerUserId }),

  // The game and group lists below read a failure as an empty list, so the
  // pickers fall back to their defaults.
  groupGames: (groupId: string) => groups.call('group_games_list', { groupId }).catch(() => []),
  officialGames: () => groups.withToken('groups_list_my_official_games').catch(() => []),
  /** The caller's permission keys in a group. */
  groupPermissions: (groupId: string) => groups.withToken('group_permissions', { groupId }),
  myGroups: () => groups.withToken('group_my_list').catch(() => []),
  /** Enters the rated solo queue: answers the waiting entry just made. */
  queueJoin: (groupId: string, gameSlug: string) => competition.withToken('matchmaking_queue_join', { groupId, gameSlug, mode: 'solo' }),
  /** Cancels the caller's waiting entry (null whether or not one was waiting; a match already made stays). */
  queueLeave: () => competition.withToken('matchmaking_queue_leave'),
  /** The caller's latest waiting or matched entry with the opponent once matched, or null. */
  queueStatus: () => competition.withToken('matchmaking_status'),
  /** This machine's WireGuard interfaces (no session: it reads the local machine). */
  wgLocalStatus: () => serversTyped.call('wg_local_status'),
  /** This machine's cores and memory, for the load estimate of a locally hosted server. */
  hostCapacity: () => serversTyped.call('host_capacity_specs'),
};

// The game lists for a screen that says why one could not be read: they fail
// with the back end's sentence instead of reading as empty; only a read this
// client does not offer reads as none.
export const partiesReads = {
  groupGames: (groupId: string) => unlessOffered(groups.call('group_games_list', { groupId })),
  officialGames: () => unlessOffered(groups.withToken('groups_list_my_official_games')),
};
