// Commands of the streaming area: videos and highlights, TV channels and the
// stream moderators' invitations.
import type { StreamingCommand } from '../generated/streaming';
import { commandsOf } from '../shell/bridge/calls';

const streaming = commandsOf<StreamingCommand>();

export const videos = {
  highlightsTrending: () => streaming.list('highlights_list_trending'),
  highlightsByPlayer: (playerId: string) => streaming.list('highlights_list_by_player', { playerId }),
  channels: () => streaming.list('video_channels_list'),
  published: (channelId: string | null = null, category: string | null = null) => streaming.list('videos_list_published', { channelId, category }),
  publishFromRecord: (input: Record<string, unknown>) => streaming.withToken('video_publish_from_record', { input }),
};

export const tvChannels = {
  list: () => streaming.list('tv_channels_list'),
  items: (channelId: string) => streaming.list('tv_channel_items_list', { channelId }),
  nowPlaying: (channelId: string) => streaming.withToken('tv_channel_now_playing', { channelId }),
  create: (title: string, description: string | null = null) => streaming.withToken('tv_channel_create', { title, description }),
  addItem: (channelId: string, sourceKind: string, sourceId: string) => streaming.withToken('tv_channel_add_item', { channelId, sourceKind, sourceId }),
  fillTopClips: (channelId: string) => streaming.withToken('tv_channel_fill_top_clips', { channelId, limit: null }),
  removeItem: (channelId: string, itemId: string) => streaming.withToken('tv_channel_remove_item', { channelId, itemId }),
  delete: (channelId: string) => streaming.withToken('tv_channel_delete', { channelId }),
};

export const streamModeration = {
  /** Accepts or declines a streamer's invitation to moderate their streams. */
  respond: (streamerId: string | number, accept: boolean) => streaming.withToken('stream_mod_respond', { streamerId, accept }),
};
