// Commands of the party channels and chat.
import { type ChannelRenameArgs, PARTIES_REPLY_DECODERS, type PartiesCommandTypes } from '../../generated/parties.records';
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes } from '../../generated/social.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import type { OrderItem } from './logic';

const typed = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);
// A picture sent in the chat is uploaded as a post image.
const social = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);

export type ChannelStyle = Required<Omit<ChannelRenameArgs, 'channelId'>>;

export const chatApi = {
  channels: (partyId: number) => typed.withToken('party_channels_list', { partyId }),
  createChannel: (partyId: number, kind: string, s: ChannelStyle) => typed.withToken('party_channel_create', { partyId, name: s.name, kind, emoji: s.emoji, color: s.color }),
  renameChannel: (channelId: number, s: ChannelStyle) => typed.withToken('party_channel_rename', { channelId, name: s.name, emoji: s.emoji, color: s.color }),
  deleteChannel: (channelId: number) => typed.withToken('party_channel_delete', { channelId }),
  setCategory: (channelId: number, categoryId: number | null) => typed.withToken('party_channel_set_category', { channelId, categoryId }),
  reorder: (partyId: number, items: OrderItem[]) => typed.withToken('party_channels_reorder', { partyId, items }),

  categories: (partyId: number) => typed.withToken('party_categories_list', { partyId }),
  createCategory: (partyId: number, name: string) => typed.withToken('party_category_create', { partyId, name }),
  renameCategory: (categoryId: number, name: string) => typed.withToken('party_category_rename', { categoryId, name }),
  deleteCategory: (categoryId: number) => typed.withToken('party_category_delete', { categoryId }),


  messages: (channelId: number, limit: number) => typed.withToken('party_chat_list', { channelId, beforeId: null, limit }),
  send: (channelId: number, content: string, replyToMessageId: number | null) => typed.withToken('party_chat_send', { channelId, content, replyToMessageId }),
  edit: (messageId: number, content: string) => typed.withToken('party_chat_edit', { messageId, content }),
  remove: (messageId: number) => typed.withToken('party_chat_delete', { messageId }),

  uploadImage: (dataB64: string, ext: string) => social.withToken('upload_post_image', { dataB64, ext }),
};
