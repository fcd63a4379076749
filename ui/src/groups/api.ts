// Commands of the groups area.
import type { GroupsCommand } from '../generated/groups';
import { commandsOf } from '../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();

export const searchApi = {
  /** Groups, players and tags matching a query; no session needed. */
  global: (query: string, limit = 8) => groups.call<unknown>('search_global', { query, limit }),
};

/** The groups a user belongs to (the profile's groups tab). */
export const groupsOfUser = (targetUserId: number) => groups.withToken<unknown>('group_list_by_user', { targetUserId });
