// Commands of a group's channels: the list and its categories, creation and
// style, settings, per-role permissions, read marks, view presence, deletion,
// and the channel's post feed. Ids travel as the commands read them: some
// as decimal text, others (read marks, capabilities, role rows, categories,
// the feed) as numbers.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes, type SettingsUpdateArgs } from '../../generated/groups.records';
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes } from '../../generated/social.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

export type { ChannelCaps, ChannelCategory, ChannelRolePerm, ChannelSettings, ChannelViewer, GroupChannel } from '../../generated/groups.records';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
// The channel's feed and its posts are post commands.
const social = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);

export interface NewChannel { groupId: string; name: string; channelType: 'text' | 'voice'; topic: string | null; emoji: string | null; color: string | null }

export const channelsApi = {
  list: (groupId: string) => typed.withToken('channels_list', { groupId }),
  categories: (groupId: string) => typed.withToken('channel_categories_list', { groupId }),
  createCategory: (groupId: string, name: string, color: string | null) => typed.withToken('channel_category_create', { groupId, name, color }),
  deleteCategory: (categoryId: string) => typed.withToken('channel_category_delete', { categoryId: Number(categoryId) }),
  setCategory: (channelId: string, categoryId: string | null) => typed.withToken('channel_set_category', { channelId, categoryId: categoryId === null ? null : Number(categoryId) }),
  create: (c: NewChannel) => typed.withToken('channel_create', { ...c }),
  updateStyle: (channelId: string, name: string, emoji: string | null, color: string | null) => typed.withToken('channel_style_update', { channelId, name, emoji, color }),
  markRead: (channelId: number) => typed.withToken('channel_mark_read', { channelId }),
  settings: (channelId: string) => typed.withToken('channel_settings_get', { channelId }),
  updateSettings: (channelId: string, changes: Partial<Omit<SettingsUpdateArgs, 'channelId'>>) => typed.withToken('channel_settings_update', { channelId, ...changes }),
  perms: (channelId: string) => typed.withToken('group_channel_perms_get', { channelId: Number(channelId) }),
  setPerms: (channelId: string, roleId: string, p: { canView: boolean; canSend: boolean; canVoice: boolean; canStream: boolean }) =>
    typed.withToken('group_channel_perms_set', { channelId: Number(channelId), roleId: Number(roleId), ...p }),
  myCaps: (channelId: string) => typed.withToken('group_channel_my_caps', { channelId: Number(channelId) }),
  customRoles: (groupId: string) => typed.withToken('group_custom_role_list', { groupId }),
  occupancy: (channelId: string) => typed.withToken('channel_occupancy', { channelId }),
  remove: (channelId: string) => typed.withToken('channel_delete', { channelId }),
  ping: (channelId: string) => typed.withToken('channel_presence_ping', { channelId }),
  leave: (channelId: string) => typed.withToken('channel_presence_leave', { channelId }),
  canModerate: (channelId: string) => typed.withToken('channel_can_moderate', { channelId }),
  feed: (channelId: number, limit = 50) => social.withToken('posts_feed_channel', { channelId, limit }),
  /** A plain text post in the channel, where the people viewing it read it. */
  post: (channelId: number, content: string) =>
    social.withToken('posts_create', {
      content, scope: 'channel', city: null, department: null, country: null, mediaType: null, mediaUrl: null, pollQuestion: null, pollOptions: null,
      pollDurationHours: null, channelId, articleTitle: null, articleCoverUrl: null, gallery: null, visibility: 'public',
    }),
};
