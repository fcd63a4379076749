// Records of the group commands as the back end answers them, for the tests:
// every field present, the given ones over neutral values.
import type {
  CalendarEntry, ForumCategory, ForumTopic, GlobalSearchResult, GlobalSearchUser, GroupAbout, GroupEvent, GroupGame, GroupSummary, MemberWithRoles,
} from '../generated/groups.records';

export const groupSummary = (o: Partial<GroupSummary> & Pick<GroupSummary, 'id' | 'name'>): GroupSummary => ({
  icon_url: null, description: null, owner_id: '0', role: 'member', member_count: 0, group_type: null, kind: 'community', banner_url: null, theme_accent: null,
  is_official: false, theme_config: null, home_config: null, ...o,
});

export const groupAbout = (o: Partial<GroupAbout> & Pick<GroupAbout, 'id' | 'name'>): GroupAbout => ({
  icon_url: null, description: null, group_type: null, kind: 'community', privacy: 'public', created_at: null, owner_id: '0', owner_pseudo: null, member_count: 0,
  admin_count: 0, channels_count: 0, forum_topics_count: 0, is_official: false, country: null, city: null, ...o,
});

export const memberWithRoles = (o: Partial<MemberWithRoles> & Pick<MemberWithRoles, 'user_id' | 'pseudo'>): MemberWithRoles => ({
  nickname: o.pseudo, avatar_url: null, banner_url: null, trust_score: 50, status: 'offline', last_login_at: null, base_role: 'member', game_role: null, tier: 'normal',
  username_style: null, custom_roles: [], ...o,
});

export const forumTopic = (o: Partial<ForumTopic> & Pick<ForumTopic, 'id'>): ForumTopic => ({
  forum_id: 'f1', group_id: 'G1', category: 'general', author_id: 1, author_pseudo: '', author_nickname: null, author_username_style: null, author_avatar_url: null,
  title: '', body: '', pinned: false, locked: false, reply_count: 0, last_reply_at: null, created_at: '2025-01-01 10:00:00', ...o,
});

export const forumCategory = (o: Partial<ForumCategory> & Pick<ForumCategory, 'id' | 'slug'>): ForumCategory => ({
  name: o.slug, emoji: null, color: null, position: 0, topic_count: 0, ...o,
});

export const groupEvent = (o: Partial<GroupEvent> & Pick<GroupEvent, 'id'>): GroupEvent => ({
  groupId: 'G1', title: '', description: null, startAt: '', externalLocation: null, category: 'meetup', createdBy: 1, host: '', confirmed: 0, myResponse: null, ...o,
});

export const calendarEntry = (o: Partial<CalendarEntry> & Pick<CalendarEntry, 'id'>): CalendarEntry => ({
  title: '', startsAt: '', location: 'En ligne', city: null, country: null, category: 'meetup', host: '', confirmed: 0, description: null, ...o,
});

export const groupGame = (o: Partial<GroupGame> & Pick<GroupGame, 'game'>): GroupGame => ({
  id: 1, group_id: 'G1', server_id: null, display_name: null, status: null, player_count: null, max_players: null, ...o,
});

export const globalSearchUser = (o: Partial<GlobalSearchUser> & Pick<GlobalSearchUser, 'user_id' | 'username'>): GlobalSearchUser => ({
  nickname: null, username_style: null, avatar_url: null, banner_url: null, tier: 'normal', city: null, country: null, country_code: null, status: 'offline',
  friend_count: 0, follower_count: 0, ...o,
});

export const globalSearchResult = (o: Partial<GlobalSearchResult> = {}): GlobalSearchResult => ({
  users: [], groups: [], tags: [], posts: [], cities: [], countries: [], incomplete: [], incomplete_reason: null, ...o,
});
