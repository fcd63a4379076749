// Commands of the groups area.
import type { GroupsCommand } from '../generated/groups';
import type { PartiesCommand } from '../generated/parties';
import { commandsOf } from '../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();
const parties = commandsOf<PartiesCommand>();
type Row = Record<string, unknown>;

export const searchApi = {
  /** Groups, players and tags matching a query; no session needed. */
  global: (query: string, limit = 8) => groups.call<unknown>('search_global', { query, limit }),
};

/** The groups a user belongs to (the profile's groups tab). */
export const groupsOfUser = (targetUserId: number) => groups.withToken<unknown>('group_list_by_user', { targetUserId });

export interface PickedIcon { filename?: string | null; mime: string; base64: string }

export const groupsApi = {
  myList: () => groups.withToken<Row[]>('group_my_list'),
  browsePublic: (query: string | null, limit = 50) => groups.withToken<Row[]>('group_browse_public', { query, limit }),
  pickIcon: () => groups.withToken<PickedIcon | null>('group_pick_icon'),
  create: (a: { name: string; description: string | null; icon: PickedIcon | null; country: string | null; city: string | null }) => groups.withToken<Row>('group_create', a),
  join: (code: string, honeypot: string, jsToken: string) => groups.withToken<Row>('group_join', { code, honeypot, jsToken }),
  joinById: (groupId: string) => groups.withToken<Row>('group_join_by_id', { groupId }),
  preview: (groupId: string) => groups.withToken<Row>('group_public_preview', { groupId }),
  transferOwnership: (groupId: string, newOwnerPseudo: string) => groups.withToken<unknown>('group_transfer_ownership', { groupId, newOwnerPseudo }),
  remove: (groupId: string, confirmName: string) => groups.withToken<unknown>('group_delete', { groupId, confirmName }),
  setOfficial: (groupId: string, isOfficial: boolean) => groups.withToken<unknown>('admin_group_set_official', { groupId, isOfficial }),
  setAsGame: (groupId: string, mark: boolean, slug: string | null) => groups.withToken<unknown>('admin_group_set_as_game', { groupId, mark, slug }),
  quenzoTakeOwnership: (groupId: string) => groups.withToken<unknown>('admin_group_quenzo_take_ownership', { groupId }),
  /** Answers the official group's id. */
  createOfficialGame: (gameSlug: string, gameDisplayName: string) => groups.withToken<string>('admin_create_official_game_group', { gameSlug, gameDisplayName }),
  channels: (groupId: string) => groups.list<Row>('channels_list', { groupId }),
};

export const groupPageApi = {
  partyFlags: (groupId: string) => parties.withToken<Row>('group_party_flags_get', { groupId }),
  about: (groupId: string) => groups.withToken<Row>('group_about', { groupId }),
  activity: (groupId: string, limit = 40) => groups.withToken<Row[]>('group_activity_feed', { groupId, limit }),
  membersWithRoles: (groupId: string, game: string | null) => groups.withToken<Row[]>('group_members_with_roles', { groupId, ...(game ? { game } : {}) }),
  membersList: (groupId: string) => groups.list<Row>('group_members_list', { groupId }),
  games: (groupId: string) => groups.list<Row>('group_games_list', { groupId }),
  addGame: (groupId: string, game: string, displayName: string) => groups.withToken<Row>('group_game_add', { groupId, game, serverId: null, displayName }),
  removeGame: (groupId: string, gameId: number) => groups.withToken<unknown>('group_game_remove', { groupId, gameId }),
  /** The official game groups: the catalogue of games. */
  officialGames: () => groups.withToken<Row[]>('groups_list_my_official_games'),
  parties: (groupId: string) => parties.list<Row>('group_party_list', { groupId }),
  permissions: (groupId: string) => groups.withToken<unknown>('group_permissions', { groupId }),
};
