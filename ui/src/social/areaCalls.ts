// The commands of the groups and parties areas that the social screens call:
// the global search's players and tags (discover, friends, the composer's
// mentions and hashtags), the public groups and
// joining one (discover), a user's groups (profile), the parties the viewer
// may see (the feed's cards, a place's panel) and the buddy finder. Apart from
// ./api.ts, which the page's first chunk carries, so that only these screens
// load them.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../generated/groups.records';
import { PARTIES_REPLY_DECODERS, type PartiesCommandTypes } from '../generated/parties.records';
import { typedCommandsOf } from '../shell/bridge/calls';

const groupCalls = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
const partyCalls = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);

export const groupDirectoryApi = {
  /** Players, groups, tags, posts and places matching a query; no session needed. */
  search: (query: string, limit: number) => groupCalls.call('search_global', { query, limit }),
  browsePublic: (limit: number) => groupCalls.withToken('group_browse_public', { query: null, limit }),
  joinById: (groupId: string) => groupCalls.withToken('group_join_by_id', { groupId }),
  /** The groups a user belongs to (the profile's groups tab). */
  ofUser: (targetUserId: number) => groupCalls.withToken('group_list_by_user', { targetUserId }),
};

/** The parties of every group the viewer may see, plus every public one. */
export const activePartiesApi = {
  list: () => partyCalls.withToken('parties_global_list'),
};

/** The buddy finder: one queue entry per player, paired by the back end's loop. */
export const buddyFinderApi = {
  join: (gameSlug: string | null, language: string | null) => partyCalls.withToken('buddy_finder_join', { gameSlug, language }),
  status: () => partyCalls.withToken('buddy_finder_status'),
  leave: () => partyCalls.withToken('buddy_finder_leave'),
  end: () => partyCalls.withToken('buddy_finder_end'),
};
