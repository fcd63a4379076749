// Commands of a group's channels: the list and its categories, creation and
// style, settings, per-role permissions, read marks, view presence, deletion,
// and the channel's post feed. Ids travel as the commands read them: some
// as decimal text, others (read marks, capabilities, role rows, categories,
// the feed) as numbers.
import type { GroupsCommand } from '../../generated/groups';
import type { SocialCommand } from '../../generated/social';
import { commandsOf } from '../../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();
const social = commandsOf<SocialCommand>();
type Row = Record<string, unknown>;

export interface NewChannel { groupId: string; name: string; channelType: 'text' | 'voice'; topic: string | null; emoji: string | null; color: string | null }

export const channelsApi = {
  list: (groupId: string) => groups.withToken<unknown>('channels_list', { groupId }),
  categories: (groupId: string) => groups.withToken<unknown>('channel_categories_list', { groupId }),
  createCategory: (groupId: string, name: string, color: string | null) => groups.withToken<Row>('channel_category_create', { groupId, name, color }),
  deleteCategory: (categoryId: string) => groups.withToken<unknown>('channel_category_delete', { categoryId: Number(categoryId) }),
  setCategory: (channelId: string, categoryId: string | null) => groups.withToken<unknown>('channel_set_category', { channelId, categoryId: categoryId === null ? null : Number(categoryId) }),
  create: (c: NewChannel) => groups.withToken<Row>('channel_create', { ...c }),
  updateStyle: (channelId: string, name: string, emoji: string | null, color: string | null) => groups.withToken<unknown>('channel_style_update', { channelId, name, emoji, color }),
  markRead: (channelId: number) => groups.withToken<unknown>('channel_mark_read', { channelId }),
  settings: (channelId: string) => groups.withToken<unknown>('channel_settings_get', { channelId }),
  updateSettings: (channelId: string, changes: Row) => groups.withToken<unknown>('channel_settings_update', { channelId, ...changes }),
  perms: (channelId: string) => groups.withToken<unknown>('group_channel_perms_get', { channelId: Number(channelId) }),
  setPerms: (channelId: string, roleId: string, p: { canView: boolean; canSend: boolean; canVoice: boolean; canStream: boolean }) =>
    groups.withToken<unknown>('group_channel_perms_set', { channelId: Number(channelId), roleId: Number(roleId), ...p }),
  myCaps: (channelId: string) => groups.withToken<unknown>('group_channel_my_caps', { channelId: Number(channelId) }),
  customRoles: (groupId: string) => groups.withToken<unknown>('group_custom_role_list', { groupId }),
  occupancy: (channelId: string) => groups.withToken<unknown>('channel_occupancy', { channelId }),
  remove: (channelId: string) => groups.withToken<unknown>('channel_delete', { channelId }),
  ping: (channelId: string) => groups.withToken<unknown>('channel_presence_ping', { channelId }),
  leave: (channelId: string) => groups.withToken<unknown>('channel_presence_leave', { channelId }),
  canModerate: (channelId: string) => groups.withToken<unknown>('channel_can_moderate', { channelId }),
  feed: (channelId: number, limit = 50) => social.withToken<unknown>('posts_feed_channel', { channelId, limit }),
  /** A plain text post in the channel, where the people viewing it read it. */
  post: (channelId: number, content: string) =>
    social.withToken<unknown>('posts_create', {
      content, scope: 'channel', city: null, department: null, country: null, mediaType: null, mediaUrl: null, pollQuestion: null, pollOptions: null,
      pollDurationHours: null, channelId, articleTitle: null, articleCoverUrl: null, gallery: null, visibility: 'public',
    }),
};
