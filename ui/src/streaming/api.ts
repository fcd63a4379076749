// Commands of the streaming area: videos and highlights, TV channels, the
// recorder (and, from ./community/api, the live stream's community).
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

export { streamModeration } from './community/api';

/** A capture device the encoder can open: `id` goes back to the start command. */
export interface CaptureDevice { name: string; id: string }
/** What the encoder installer answers. */
export interface EncoderInstall { success: boolean; method?: string | null; message?: string | null; log?: string | null; manual_download_url?: string | null }
/** A capture's options: device ids only for what is switched on. */
export interface CaptureStart { fps: number; audioDeviceId: string | null; webcamDeviceId: string | null; webcamPosition: string | null }

// The desktop recorder and its clips: the encoder runs on this machine, so
// none of these needs a session but the upload.
export const recorder = {
  checkEncoder: async () => Boolean(await streaming.call<unknown>('stream_check_ffmpeg')),
  installEncoder: () => streaming.call<EncoderInstall>('ffmpeg_install_auto'),
  audioDevices: () => streaming.call<CaptureDevice[]>('stream_list_audio_devices'),
  videoDevices: () => streaming.call<CaptureDevice[]>('stream_list_video_devices'),
  start: (o: CaptureStart) => streaming.call<string>('stream_capture_start', { ...o }),
  stop: () => streaming.call<null>('stream_capture_stop'),
  status: async () => Boolean(await streaming.call<unknown>('stream_capture_status')),
  outputPath: () => streaming.call<string | null>('stream_get_output_path'),
  openFolder: (filePath: string) => streaming.call<null>('stream_open_folder', { filePath }),
  upload: (filePath: string) => streaming.withToken<string>('stream_upload_clip', { filePath }),
  trim: (inputPath: string, outputPath: string, startMs: number, endMs: number) => streaming.call<string>('stream_clip_trim', { inputPath, outputPath, startMs, endMs }),
  highlightPath: (label: string) => streaming.call<string>('highlights_default_output_path', { label }),
  fileSize: async (path: string) => Number(await streaming.call<unknown>('highlights_file_size', { path })) || 0,
  deleteFile: (path: string) => streaming.call<null>('highlights_delete_file', { path }),
};
