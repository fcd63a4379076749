// Commands of the groups area. The commands bound with records are called
// through the typed caller: their arguments and replies are the records of
// generated/groups.records.ts, every reply read by its strict decoder.
import { type GroupGame, type GroupHomeInput, GROUPS_REPLY_DECODERS, type GroupsCommandTypes, type GroupThemeConfig, type PickedIcon, type RoleUpdateArgs } from '../generated/groups.records';
import { PARTIES_REPLY_DECODERS, type GroupParty, type PartiesCommandTypes } from '../generated/parties.records';
import { STAFF_REPLY_DECODERS, type StaffCommandTypes } from '../generated/staff.records';
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes } from '../generated/social.records';
import { typedCommandsOf } from '../shell/bridge/calls';
import { unlessOffered } from '../social/api';

export type {
  GlobalSearchResult, GlobalSearchUser, GroupAbout, GroupBan, GroupCard, GroupChannel, GroupCustomRole, GroupInviteCode, GroupJoinRequest, GroupMemberRow, GroupPreview, GroupSummary as GroupSummaryRecord,
  JoinSecurity, MemberCustomRole, MemberWithRoles, PickedIcon, PreviewGame,
} from '../generated/groups.records';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
// The banner upload is one of the media commands.
const media = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);
const partiesTyped = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);
const staff = typedCommandsOf<StaffCommandTypes>(STAFF_REPLY_DECODERS);

export const searchApi = {
  /** Players, groups, tags, posts and places matching a query; no session needed. */
  global: (query: string, limit = 8) => typed.call('search_global', { query, limit }),
};

export const groupsApi = {
  myList: () => typed.withToken('group_my_list'),
  browsePublic: (query: string | null, limit = 50) => typed.withToken('group_browse_public', { query, limit }),
  pickIcon: () => typed.call('group_pick_icon'),
  create: (a: { name: string; description: string | null; icon: PickedIcon | null; country: string | null; city: string | null }) => typed.withToken('group_create', a),
  join: (code: string, honeypot: string, jsToken: string) => typed.withToken('group_join', { code, honeypot, jsToken }),
  joinById: (groupId: string) => typed.withToken('group_join_by_id', { groupId }),
  preview: (groupId: string) => typed.withToken('group_public_preview', { groupId }),
  transferOwnership: (groupId: string, newOwnerPseudo: string) => typed.withToken('group_transfer_ownership', { groupId, newOwnerPseudo }),
  remove: (groupId: string, confirmName: string) => typed.withToken('group_delete', { groupId, confirmName }),
  setOfficial: (groupId: string, isOfficial: boolean) => typed.withToken('admin_group_set_official', { groupId, isOfficial }),
  setAsGame: (groupId: string, mark: boolean, slug: string | null) => typed.withToken('admin_group_set_as_game', { groupId, mark, slug }),
  quenzoTakeOwnership: (groupId: string) => typed.withToken('admin_group_quenzo_take_ownership', { groupId }),
  /** Answers the official group's id. */
  createOfficialGame: (gameSlug: string, gameDisplayName: string) => typed.withToken('admin_create_official_game_group', { gameSlug, gameDisplayName }),
  channels: (groupId: string) => typed.withToken('channels_list', { groupId }).catch(() => []),
};

export const groupPageApi = {
  partyFlags: (groupId: string) => partiesTyped.withToken('group_party_flags_get', { groupId }),
  about: (groupId: string) => typed.withToken('group_about', { groupId }),
  activity: (groupId: string, limit = 40) => typed.withToken('group_activity_feed', { groupId, limit }),
  membersWithRoles: (groupId: string, game: string | null) => typed.withToken('group_members_with_roles', { groupId, ...(game ? { game } : {}) }),
  // A failure is the caller's: the shared member list keeps what it held
  // rather than lose everybody's roles.
  membersList: (groupId: string) => typed.withToken('group_members_list', { groupId }),
  games: (groupId: string) => typed.call('group_games_list', { groupId }).catch((): GroupGame[] => []),
  /** The group's games, failing with the back end's sentence for a screen
   *  that says why they could not be read; a client without them has none. */
  gamesRead: (groupId: string) => unlessOffered(typed.call('group_games_list', { groupId })),
  addGame: (groupId: string, game: string, displayName: string) => typed.withToken('group_game_add', { groupId, game, serverId: null, displayName }),
  removeGame: (groupId: string, gameId: number) => typed.withToken('group_game_remove', { groupId, gameId }),
  /** The official game groups: the catalogue of games the game pickers here
   *  and in the streaming screens read. */
  officialGames: () => typed.withToken('groups_list_my_official_games'),
  // A failure reads as no party, so the home block and the pickers show none.
  parties: (groupId: string) => partiesTyped.withToken('group_party_list', { groupId }).catch((): GroupParty[] => []),
  permissions: (groupId: string) => typed.withToken('group_permissions', { groupId }),
};

export type RoleChanges = Omit<RoleUpdateArgs, 'roleId'>;

export const rolesApi = {
  list: (groupId: string) => typed.withToken('group_custom_role_list', { groupId }),
  create: (groupId: string, r: { name: string; color: string; permissions: string[]; autoOnJoin: boolean; emoji: string | null }) =>
    typed.withToken('group_custom_role_create', { groupId, ...r }),
  update: (roleId: number, c: RoleChanges) =>
    typed.withToken('group_custom_role_update', { roleId, name: c.name ?? null, color: c.color ?? null, permissions: c.permissions ?? null, position: c.position ?? null, autoOnJoin: c.autoOnJoin ?? null, emoji: c.emoji ?? null }),
  remove: (roleId: number) => typed.withToken('group_custom_role_delete', { roleId }),
  memberRoles: (groupId: string, targetUserId: number) => typed.withToken('group_member_custom_roles_list', { groupId, targetUserId }),
  assign: (roleId: number, targetUserId: number) => typed.withToken('group_custom_role_assign', { roleId, targetUserId }),
  unassign: (roleId: number, targetUserId: number) => typed.withToken('group_custom_role_unassign', { roleId, targetUserId }),
};

export const memberAdminApi = {
  setRole: (groupId: string, userId: string, role: string) => typed.withToken('group_member_set_role', { groupId, userId, role }),
  kick: (groupId: string, userId: string) => typed.withToken('group_kick_member', { groupId, userId, reason: null }),
  ban: (groupId: string, userId: string, reason: string | null, durationDays: number | null) => typed.withToken('group_ban_member', { groupId, userId, reason, durationDays }),
  bans: (groupId: string) => typed.withToken('group_bans_list', { groupId }),
  unban: (groupId: string, userId: string) => typed.withToken('group_unban_member', { groupId, userId }),
  /** A sanction scoped to the group (stream, party or post). */
  sanction: (groupId: string, targetUserId: number, scope: string, reason: string, durationHours: number | null) =>
    staff.withToken('admin_sanction_user', { targetUserId, scope, groupId, reason, durationHours, trustPenalty: null }),
};

export const adminApi = {
  update: (groupId: string, a: { name: string | null; description: string | null; icon: PickedIcon | null }) => typed.withToken('group_update', { groupId, ...a }),
  setLocation: (groupId: string, country: string | null, city: string | null) => typed.withToken('group_set_location', { groupId, country, city }),
  invites: (groupId: string) => typed.withToken('group_invite_list', { groupId }),
  createInvite: (groupId: string, maxUses: number | null, expiresInSeconds: number | null) => typed.withToken('group_invite_create', { groupId, maxUses, expiresInSeconds }),
  revokeInvite: (groupId: string, code: string) => typed.withToken('group_invite_revoke', { groupId, code }),
  gameOwners: (groupId: string) => typed.withToken('group_game_owners', { groupId }),
  setAccent: (groupId: string, accent: string | null) => typed.withToken('group_set_accent', { groupId, accent }),
  /** Crops the picked picture to the rectangle and publishes it; answers the banner's address. */
  uploadBanner: (groupId: string, path: string, rect: { cropX: number; cropY: number; cropW: number; cropH: number }) =>
    media.withToken('upload_group_banner_cropped', { groupId, path, ...rect }),
  clearBanner: (groupId: string) => typed.withToken('group_banner_clear', { groupId }),
  theme: (groupId: string) => typed.withToken('group_theme_get', { groupId }),
  setTheme: (groupId: string, config: GroupThemeConfig | null) => typed.withToken('group_theme_set', { groupId, config }),
  home: (groupId: string) => typed.withToken('group_home_get', { groupId }),
  setHome: (groupId: string, config: GroupHomeInput | null) => typed.withToken('group_home_set', { groupId, config }),
  eligibility: (groupId: string) => typed.withToken('group_official_eligibility', { groupId }),
  requestOfficial: (groupId: string) => typed.withToken('group_official_request', { groupId }),
  security: (groupId: string) => typed.withToken('group_security_get', { groupId }),
  setSecurity: (groupId: string, s: { requireApproval: boolean; requireJsChallenge: boolean; honeypotEnabled: boolean }) => typed.withToken('group_security_set', { groupId, ...s }),
};
