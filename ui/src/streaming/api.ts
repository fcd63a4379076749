// Commands of the streaming area: videos and highlights, TV channels, the
// recorder (and, from ./community/api, the live stream's community).
import { type CaptureDevice, type CaptureRequest, type EncoderInstall, type MedalClip as MedalClipRecord, type MedalLinkedAccount, STREAMING_REPLY_DECODERS, type StreamingCommandTypes, type VideoPublishInput, type VideoPublishResult } from '../generated/streaming.records';
import { previewCommandsOf, typedCommandsOf } from '../shell/bridge/calls';
import { mediaServerBase } from '../shell/kit/config';
import { liveFetch } from '../shell/liveServices';

const typed = typedCommandsOf<StreamingCommandTypes>(STREAMING_REPLY_DECODERS);
// The content wrappers (videos, highlights, TV channels): pre-production mock
// mode may answer them from its data set.
const content = previewCommandsOf<StreamingCommandTypes>(STREAMING_REPLY_DECODERS);

// Ids travel as JSON numbers: the back end refuses an id given as text.
const id = (v: string | number) => Number(v);
const optId = (v: string | number | null) => (v === null || v === '' ? null : Number(v));

// A list reader whose failure reads as an empty list, so the screens' empty
// states follow.
const orEmpty = <T,>(p: Promise<T[]>): Promise<T[]> => p.catch(() => []);

export const videos = {
  highlightsTrending: () => orEmpty(content.withToken('highlights_list_trending')),
  highlightsByPlayer: (playerId: string | number) => orEmpty(content.withToken('highlights_list_by_player', { playerId: id(playerId) })),
  channels: () => orEmpty(content.withToken('video_channels_list')),
  published: (channelId: string | number | null = null, category: string | null = null) =>
    orEmpty(content.withToken('videos_list_published', { channelId: optId(channelId), category })),
  publishFromRecord: (input: VideoPublishInput) => content.withToken('video_publish_from_record', { input }),
};

// The same reads for a screen that shows why a list could not be loaded:
// they fail with the back end's sentence instead of reading as empty.
export const videoReads = {
  highlightsTrending: () => content.withToken('highlights_list_trending'),
  tvChannels: () => content.withToken('tv_channels_list'),
  highlightsByPlayer: (playerId: string | number) => content.withToken('highlights_list_by_player', { playerId: id(playerId) }),
  channels: () => content.withToken('video_channels_list'),
  published: (channelId: string | number | null = null, category: string | null = null) => content.withToken('videos_list_published', { channelId: optId(channelId), category }),
  tvChannelItems: (channelId: string | number) => content.withToken('tv_channel_items_list', { channelId: id(channelId) }),
};

/** What `video_publish_from_record` takes (snake_case keys, as the back end
 *  reads them) and answers. */
export type { VideoPublishInput, VideoPublishResult };

export const tvChannels = {
  list: () => orEmpty(content.withToken('tv_channels_list')),
  items: (channelId: string | number) => orEmpty(content.withToken('tv_channel_items_list', { channelId: id(channelId) })),
  nowPlaying: (channelId: string | number) => content.withToken('tv_channel_now_playing', { channelId: id(channelId) }),
  create: (title: string, description: string | null = null) => content.withToken('tv_channel_create', { title, description }),
  addItem: (channelId: string | number, sourceKind: string, sourceId: string | number) => content.withToken('tv_channel_add_item', { channelId: id(channelId), sourceKind, sourceId: id(sourceId) }),
  fillTopClips: (channelId: string | number) => content.withToken('tv_channel_fill_top_clips', { channelId: id(channelId), limit: null }),
  removeItem: (channelId: string | number, itemId: string | number) => content.withToken('tv_channel_remove_item', { channelId: id(channelId), itemId: id(itemId) }),
  delete: (channelId: string | number) => content.withToken('tv_channel_delete', { channelId: id(channelId) }),
};

/** The linked clip-service account, as `medal_link` answers it. */
export interface MedalLink { provider: string; externalId: string; externalUsername: string | null; avatarUrl: string | null; linkedAt: string | null }
/** One clip of the linked clip-service account. */
export interface MedalClip { contentId: string; title: string; directUrl: string; views: number; likes: number; lengthSeconds: number; createdTs: number }

// An empty text reads as none.
const blankAsNull = (v: string | null) => (v === '' ? null : v);

export const medalLinkFromRecord = (r: MedalLinkedAccount): MedalLink => ({
  provider: r.provider,
  externalId: r.external_id,
  externalUsername: blankAsNull(r.external_username),
  avatarUrl: blankAsNull(r.avatar_url),
  linkedAt: blankAsNull(r.linked_at),
});
export const medalClipFromRecord = (r: MedalClipRecord): MedalClip => ({
  contentId: r.content_id,
  title: r.title,
  directUrl: r.direct_url,
  views: r.views,
  likes: r.likes,
  lengthSeconds: r.length_seconds,
  createdTs: r.created_ts,
});

// The clip service: link an account from a profile address or id, list its
// latest clips (24 by default, 1 to 100).
export const medal = {
  link: async (input: string) => medalLinkFromRecord(await typed.withToken('medal_link', { input })),
  clips: async (limit: number | null = null) => (await typed.withToken('medal_clips_list', { limit })).map(medalClipFromRecord),
};

/** A live recorded on the media server, private until its owner says otherwise. */
export interface ServerRecording {
  id: string;
  title: string;
  game: string | null;
  sizeBytes: number;
  durationMs: number;
  visibility: 'public' | 'private';
  expiresAtMs: number | null;
  description: string | null;
}

// The media server's rows are read loosely: it is no command of this client.
type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const optStr = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

export const serverRecordingFromRow = (r: Row): ServerRecording => ({
  id: str(r.id),
  title: str(r.title),
  game: optStr(r.game),
  sizeBytes: num(r.size_bytes),
  durationMs: num(r.duration_ms),
  visibility: r.visibility === 'public' ? 'public' : 'private',
  expiresAtMs: r.expires_at_ms === null || r.expires_at_ms === undefined ? null : num(r.expires_at_ms),
  description: optStr(r.description),
});

async function mediaRequest(path: string, init?: RequestInit): Promise<unknown> {
  const res = await liveFetch(path, { ...init, headers: { Accept: 'application/json', ...(init?.body ? { 'Content-Type': 'application/json' } : {}) } });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const text = await res.text();
  return text ? (JSON.parse(text) as unknown) : null;
}

// The user's recorded lives on the media server, which knows the user only by
// the id it is sent. Any status but 2xx fails with "HTTP {status}".
export const serverRecordings = {
  mine: async (userId: string | number) => {
    const body = (await mediaRequest(`/api/recordings/mine?userId=${encodeURIComponent(String(userId))}`)) as { recordings?: unknown } | null;
    const rows = Array.isArray(body?.recordings) ? (body.recordings as unknown[]) : [];
    return rows.flatMap((r) => (r && typeof r === 'object' ? [serverRecordingFromRow(r as Row)] : []));
  },
  setVisibility: async (recordingId: string, userId: string | number, visibility: 'public' | 'private') => {
    await mediaRequest(`/api/recordings/${encodeURIComponent(recordingId)}`, { method: 'PATCH', body: JSON.stringify({ userId: String(userId), visibility }) });
  },
  /** Keeps the recording one more month; answers the new expiry (ms). */
  renew: async (recordingId: string, userId: string | number) => {
    const body = (await mediaRequest(`/api/recordings/${encodeURIComponent(recordingId)}/renew`, { method: 'POST', body: JSON.stringify({ userId: String(userId) }) })) as { expires_at_ms?: unknown } | null;
    return body?.expires_at_ms === undefined || body?.expires_at_ms === null ? null : num(body.expires_at_ms);
  },
  remove: async (recordingId: string, userId: string | number) => {
    await mediaRequest(`/api/recordings/${encodeURIComponent(recordingId)}?userId=${encodeURIComponent(String(userId))}`, { method: 'DELETE' });
  },
  /** The playback address of a recording. */
  fileUrl: (recordingId: string, userId: string | number) => `${mediaServerBase() ?? ''}/api/recordings/${encodeURIComponent(recordingId)}/file?userId=${encodeURIComponent(String(userId))}`,
};

export { streamModeration } from './community/api';

/** A capture device the encoder can open (`id` goes back to the start
 *  command), and what the encoder installer answers. */
export type { CaptureDevice, EncoderInstall };
/** A capture's options: device ids only for what is switched on. */
export type CaptureStart = CaptureRequest;

// The desktop recorder and its clips: the encoder runs on this machine, so
// none of these needs a session but the upload.
export const recorder = {
  checkEncoder: () => typed.call('stream_check_ffmpeg'),
  installEncoder: () => typed.call('ffmpeg_install_auto'),
  audioDevices: () => typed.call('stream_list_audio_devices'),
  videoDevices: () => typed.call('stream_list_video_devices'),
  start: (o: CaptureStart) => typed.call('stream_capture_start', { ...o }),
  stop: () => typed.call('stream_capture_stop'),
  status: () => typed.call('stream_capture_status'),
  outputPath: () => typed.call('stream_get_output_path'),
  openFolder: (filePath: string) => typed.call('stream_open_folder', { filePath }),
  upload: (filePath: string) => typed.withToken('stream_upload_clip', { filePath }),
  trim: (inputPath: string, outputPath: string, startMs: number, endMs: number) => typed.call('stream_clip_trim', { inputPath, outputPath, startMs, endMs }),
  highlightPath: (label: string) => typed.call('highlights_default_output_path', { label }),
  fileSize: (path: string) => typed.call('highlights_file_size', { path }),
  deleteFile: (path: string) => typed.call('highlights_delete_file', { path }),
};
