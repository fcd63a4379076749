// Commands of the social area: presence and nudges, notifications, friends,
// profiles, messages, media and the publications (journals, articles).
import { AI_REPLY_DECODERS, type AiCommandTypes } from '../generated/ai.records';
import type { SocialCommand } from '../generated/social';
import { SHELL_REPLY_DECODERS, type ShellCommandTypes } from '../generated/shell.records';
import {
  SOCIAL_REPLY_DECODERS, type GameLink, type PlaceFeedArgs, type PlaceFollowArgs, type PostCreateArgs, type ProfileSaveDTO, type SocialCommandTypes,
} from '../generated/social.records';
import { STREAMING_REPLY_DECODERS, type StreamingCommandTypes } from '../generated/streaming.records';
import { commandsOf, previewCommandsOf, typedCommandsOf } from '../shell/bridge/calls';
import { isNotAvailable } from '../shell/bridge';

import type { ArticleCreateInput, ArticleUpdateInput, JournalChapterUpsertInput, JournalCreateInput, JournalUpdateInput } from '../generated/social.records';

export type { Article as ArticleRecord, FriendRow, Journal as JournalRecord, JournalChapter as JournalChapterRecord } from '../generated/social.records';
export type { ActiveUser, ActivityBreakdown, ActivityUserDetail, CurrentWeather, FeedPost, GameLink, JournalQrLink } from '../generated/social.records';
export type { ChannelMessage, ExpiringMedia, FollowedPlace, PublicProfile, SearchResults, Suggestion } from '../generated/social.records';

const social = commandsOf<SocialCommand>();
const typed = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);
// The content wrappers: pre-production mock mode may answer them from its data set.
const content = previewCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);
// The streaming commands social's screens call (a moderation invitation's answer, speech).
const streamingCalls = typedCommandsOf<StreamingCommandTypes>(STREAMING_REPLY_DECODERS);

export const presenceApi = {
  set: (status: string) => content.withToken('presence_set', { status }),
  heartbeat: () => typed.withToken('presence_heartbeat'),
  query: (userIds: number[]) => content.withToken('presence_query', { userIds }),
  /** Seconds since the last keyboard or mouse input on this machine. */
  idleSeconds: () => typed.call('system_idle_seconds'),
  /** The back end reads the cursor as decimal text (null before the first answer). */
  nudges: (sinceId: number | null) => typed.withToken('nudge_poll', { sinceId: sinceId === null ? null : String(sinceId) }),
};

export const notificationsApi = {
  list: (limit = 50) => content.withToken('notifications_list', { limit }),
  markRead: (ids: number[]) => content.withToken('notifications_mark_read', { ids }),
  /** Accepts or declines a streamer's invitation to moderate their streams. */
  respondModeration: (streamerId: number, accept: boolean) => streamingCalls.withToken('stream_mod_respond', { streamerId, accept }),
};

export const friendsApi = {
  /** One of the own friend lists. */
  list: (cmd: 'friends_list' | 'friend_requests_incoming' | 'friend_requests_outgoing' | 'friends_blocked_list') => typed.withToken(cmd),
  /** The people suggested to the signed-in user, at most `limit`. */
  recommendations: (limit: number) => typed.withToken('relations_recommendations', { limit }),
  sendRequest: (targetUserId: string) => typed.withToken('friend_send_request', { targetUserId }),
  accept: (peerUserId: string) => typed.withToken('friend_accept', { peerUserId }),
  decline: (peerUserId: string) => typed.withToken('friend_decline', { peerUserId }),
  remove: (peerUserId: string) => typed.withToken('friend_remove', { peerUserId }),
  block: (targetUserId: string) => typed.withToken('friend_block', { targetUserId }),
  unblock: (peerUserId: string) => typed.withToken('friend_unblock', { peerUserId }),
  /** Both sides of the own follow graph. */
  myGraph: () => typed.withToken('relations_my_graph'),
  setNotifyLive: (targetUserId: number, enabled: boolean) => typed.withToken('relations_set_notify_live', { targetUserId, enabled }),
};

export const nudgesApi = {
  send: (recipientId: number) => typed.withToken('nudge_send', { recipientId }),
};

export const profilesApi = {
  /** A user's public profile; `null` asks for the signed-in user's own. */
  get: (targetUserId: number | null) => typed.withToken('profile_get', { targetUserId }),
  /** Saves the members given; a null or blank member clears it. */
  save: (data: ProfileSaveDTO) => typed.withToken('profile_save', { data }),
  stats: (targetUserId: number) => typed.call('profile_stats', { targetUserId }),
  games: () => typed.withToken('profile_get_games'),
  saveGames: (games: GameLink[]) => typed.withToken('profile_save_games', { games }),
  logView: (profileUserId: number) => typed.withToken('profile_view_log', { profileUserId }),
  viewers: (profileUserId: number) => typed.withToken('profile_viewers', { profileUserId }),
  relation: (targetUserId: number) => typed.withToken('relations_get', { targetUserId }),
  follow: (targetUserId: number) => typed.withToken('relations_follow', { targetUserId }),
  unfollow: (targetUserId: number) => typed.withToken('relations_unfollow', { targetUserId }),
  stories: (targetUserId: number) => typed.withToken('stories_by_user', { targetUserId }),
  posts: (targetUserId: number) => typed.withToken('posts_by_author', { targetUserId, limit: 200, offset: 0 }),
  friends: (targetUserId: number) => typed.withToken('friends_of_user', { targetUserId }),
  followers: (targetUserId: number) => typed.withToken('relations_followers', { targetUserId }),
  uploadAvatar: (path: string, rect: CropArgs) => typed.withToken('upload_avatar_cropped', { path, ...rect }),
  uploadWallpaper: (path: string, rect: CropArgs) => typed.withToken('upload_wallpaper_cropped', { path, ...rect }),
  removeAvatar: () => typed.withToken('remove_avatar'),
  qr: (entityId: string, label: string) => typed.withToken('qu3nzo_qr_get_or_create', { entityType: 'profile', entityId, label }),
  qrRegenerate: (entityId: string, label: string) => typed.withToken('qu3nzo_qr_regenerate', { entityType: 'profile', entityId, label }),
};

export interface CropArgs { cropX: number; cropY: number; cropW: number; cropH: number }

/** Places, their directories and weather, for the globe views. */
export const placesApi = {
  globe: () => typed.call('globe_stats'),
  /** The places the signed-in user follows (see `useFollowedPlaces`). */
  followed: () => typed.withToken('places_followed'),
  follow: (place: PlaceFollowArgs) => typed.withToken('places_follow', place),
  unfollow: (placeType: string, placeKey: string) => typed.withToken('places_unfollow', { placeType, placeKey }),
  // With the session, when there is one: friendship and presence are shown as the viewer may see them.
  cityPlayers: (city: string, limit = 200) => typed.withToken('city_players', { city, limit }),
  countryPlayers: (countryCode: string, limit = 200) => typed.withToken('country_players', { countryCode, limit }),
  cityGroups: (city: string, country: string | null, limit = 200) => typed.call('city_groups', { city, country, limit }),
  cityParties: (city: string, country: string | null, limit = 200) => typed.call('city_parties', { city, country, limit }),
  feed: (args: PlaceFeedArgs) => typed.withToken('posts_feed', { limit: 200, ...args }),
  geocode: (names: string[], countryCodes: string[]) => typed.call('geocode_cities', { names, countryCodes }),
  weather: (lats: number[], lngs: number[]) => typed.call('weather_current_batch', { lats, lngs }),
  followPlayer: (targetUserId: number) => typed.withToken('relations_follow', { targetUserId }),
};

export const messagesApi = {
  sendToChannel: (channelId: string, content: string, clientLocalId: string) =>
    typed.withToken('chat_send_message', { channelId, content, clientLocalId }),
};

/** Direct messages, group conversations, their media and link previews. */
export const dmApi = {
  conversations: () => typed.withToken('dm_conversations_list'),
  messages: (peerUserId: number, limit = 100) => typed.withToken('dm_messages_list', { peerUserId, limit }),
  send: (recipientId: number, content: string) => typed.withToken('dm_send', { recipientId, content }),
  markRead: (peerUserId: number) => typed.withToken('dm_mark_read', { peerUserId }),
  groups: () => typed.withToken('dm_group_list'),
  groupMessages: (groupId: number, limit = 100) => typed.withToken('dm_group_messages_list', { groupId, limit }),
  groupSend: (groupId: number, content: string) => typed.withToken('dm_group_send', { groupId, content }),
  groupMarkRead: (groupId: number) => typed.withToken('dm_group_mark_read', { groupId }),
  groupCreate: (name: string, memberIds: number[]) => typed.withToken('dm_group_create', { name, memberIds }),
  uploadImage: (path: string) => typed.withToken('dm_media_upload_image', { path }),
  uploadImageB64: (dataB64: string, ext: string) => typed.withToken('dm_media_upload_image_b64', { dataB64, ext }),
  uploadVideo: (path: string) => typed.withToken('dm_media_upload_video', { path }),
  preview: (url: string) => typed.call('og_scrap_url', { url }),
};

export const searchApi = {
  universal: (query: string, limit = 5) => typed.call('universal_search', { query, limit }),
};

export const activity = {
  track: (page: string, feature: string) => typed.withToken('activity_track', { page, feature }),
  breakdown: (sinceHours = 24) => typed.withToken('activity_breakdown', { sinceHours }),
  users: (sinceHours = 24) => typed.withToken('activity_users', { sinceHours }),
  userDetail: (targetUserId: number, sinceHours = 24) => typed.withToken('activity_user_detail', { targetUserId, sinceHours }),
};

export const mediaExpiry = {
  /** The own media close to deletion; a failure throws, so that a screen can
   *  keep what it shows. */
  list: () => content.withToken('media_expiring_list'),
  /** Answers the confirmation to show. */
  renew: (kind: string, id: number) => content.withToken('media_renew', { kind, id }),
};

const imageCache = new Map<string, Promise<string>>();
/** Turns an outside picture into a data URL so a canvas can read it. */
export function fetchImageDataUrl(url: string): Promise<string> | string {
  if (!/^https?:\/\//.test(url)) return url;
  const cached = imageCache.get(url);
  if (cached) return cached;
  const p = typed.call('fetch_image_data_url', { url });
  imageCache.set(url, p);
  p.catch(() => imageCache.delete(url));
  return p;
}

// Journal, chapter and article ids go as JSON numbers: the back end reads them as integers.
export const journals = {
  // The lists read a failure as an empty list, so the screens' empty states follow.
  listPublished: () => content.withToken('journals_list_published').catch(() => []),
  listByGroup: (groupId: string) => content.withToken('journals_list_by_group', { groupId }).catch(() => []),
  chaptersGet: (journalId: number) => content.withToken('journal_chapters_get', { journalId }).catch(() => []),
  /** Answers the new journal's id. */
  create: (input: JournalCreateInput) => content.withToken('journal_create', { input }),
  update: (journalId: number, input: JournalUpdateInput) => content.withToken('journal_update', { journalId, input }),
  publish: (journalId: number) => content.withToken('journal_publish', { journalId }),
  archive: (journalId: number) => content.withToken('journal_archive', { journalId }),
  /** Creates or replaces the chapter at {journal_id, position}; answers its id. */
  chapterUpsert: (input: JournalChapterUpsertInput) => content.withToken('journal_chapter_upsert', { input }),
  chapterDelete: (chapterId: number) => content.withToken('journal_chapter_delete', { chapterId }),
  /** The journal's share token: {token, scan_count, journal_slug…}. */
  qr: (journalSlug: string, journalTitle: string, coverUrl: string | null) =>
    typed.withToken('journal_qr_get_or_create', { journalSlug, journalTitle, coverUrl }),
};

// The same lists for a screen that shows why one could not be read: they
// fail with the back end's sentence instead of reading as empty; only a
// read this client does not offer reads as none.
export const unlessOffered = <T,>(p: Promise<T[]>): Promise<T[]> => p.catch((e: unknown) => {
  if (isNotAvailable(e)) return [];
  throw e;
});
export const contentReads = {
  journalsPublished: () => unlessOffered(content.withToken('journals_list_published')),
  journalsByGroup: (groupId: string) => unlessOffered(content.withToken('journals_list_by_group', { groupId })),
  articlesPublished: (category: string | null = null) => unlessOffered(content.withToken('articles_list_published', { category })),
  journalChapters: (journalId: number) => unlessOffered(content.withToken('journal_chapters_get', { journalId })),
};

export const articles = {
  /** A failure reads as an empty list. */
  listPublished: (category: string | null = null) => content.withToken('articles_list_published', { category }).catch(() => []),
  /** Answers the new article's id. */
  create: (input: ArticleCreateInput) => content.withToken('article_create', { input }),
  update: (articleId: number, input: ArticleUpdateInput) => content.withToken('article_update', { articleId, input }),
  publish: (articleId: number) => content.withToken('article_publish', { articleId }),
  archive: (articleId: number) => content.withToken('article_archive', { articleId }),
};

/** QR links of owned entities; a lookup counts one scan and needs no session. */
export const qrApi = {
  getOrCreate: (entityType: string, entityId: string, label: string | null) => typed.withToken('qu3nzo_qr_get_or_create', { entityType, entityId, label }),
  regenerate: (entityType: string, entityId: string, label: string | null) => typed.withToken('qu3nzo_qr_regenerate', { entityType, entityId, label }),
  /** The scanned link's own token (no session is needed to look it up). */
  lookup: (qrToken: string) => typed.call('qu3nzo_qr_lookup', { token: qrToken }),
};

/** Posts, their feeds and everything done on one post. */
export const postsApi = {
  forYou: (matchedCities: string[], limit = 50) => typed.withToken('posts_feed_for_you', { matchedCities, limit }),
  feed: (place: { city: string | null; country: string | null; countryIso?: string | null }, limit = 50) =>
    typed.withToken('posts_feed', { city: place.city, department: null, country: place.country, ...(place.countryIso !== undefined ? { countryIso: place.countryIso } : {}), limit }),
  following: (limit = 50) => typed.withToken('posts_feed_following', { limit }),
  byAuthor: (targetUserId: number, limit = 200, offset = 0) => typed.withToken('posts_by_author', { targetUserId, limit, offset }),
  create: (input: PostCreateArgs) => typed.withToken('posts_create', input),
  like: (postId: number, liked: boolean) => typed.withToken('posts_like', { postId, liked }),
  bookmark: (postId: number, bookmarked: boolean) => typed.withToken('posts_bookmark', { postId, bookmarked }),
  vote: (postId: number, optionIndex: number) => typed.withToken('posts_poll_vote', { postId, optionIndex }),
  react: (postId: number, kind: string) => typed.withToken('posts_reaction', { postId, kind }),
  reactionUsers: (postId: number, kind: string) => typed.withToken('posts_reaction_users', { postId, kind }),
  repost: (originalPostId: number, content: string | null) => typed.withToken('posts_repost', { originalPostId, content, city: null, department: null, country: null }),
  update: (postId: number, content: string) => typed.withToken('posts_update', { postId, content }),
  remove: (postId: number) => typed.withToken('posts_delete', { postId }),
  logView: (postId: number) => typed.withToken('posts_view_log', { postId }),
  viewers: (postId: number) => typed.withToken('post_viewers', { postId }),
  linkMeta: (url: string) => typed.call('fetch_link_meta', { url }),
  uploadImage: (dataB64: string, ext: string) => typed.withToken('upload_post_image', { dataB64, ext }),
  uploadVideo: (path: string) => typed.withToken('upload_post_video', { path }),
};

export const commentsApi = {
  list: (postId: number, limit = 200) => typed.withToken('posts_comments_list', { postId, limit }),
  create: (postId: number, content: string, mediaUrl: string | null, mediaType: string | null) =>
    typed.withToken('posts_comment_create', { postId, parentCommentId: null, content, mediaUrl, mediaType }),
  update: (commentId: number, content: string) => typed.withToken('posts_comment_update', { commentId, content }),
  remove: (commentId: number) => typed.withToken('posts_comment_delete', { commentId }),
  react: (commentId: number, kind: string) => typed.withToken('comments_reaction', { commentId, kind }),
  reactionUsers: (commentId: number, kind: string) => typed.withToken('comments_reaction_users', { commentId, kind }),
};

export const storiesApi = {
  feed: (limit = 200) => typed.withToken('stories_feed', { limit }),
  create: (mediaType: 'image' | 'video', mediaUrl: string, content: string | null) => typed.withToken('stories_create', { mediaType, mediaUrl, content }),
  react: (storyId: number, kind: 'emoji' | 'reply', content: string) => typed.withToken('stories_react', { storyId, kind, content }),
};

/** Voice memos: the recording saved to a temporary file, its transcription
 *  and its translation. */
const shellCalls = typedCommandsOf<ShellCommandTypes>(SHELL_REPLY_DECODERS);
const aiCalls = typedCommandsOf<AiCommandTypes>(AI_REPLY_DECODERS);
export const voiceMemoApi = {
  saveBlob: (bytes: number[], ext: string) => shellCalls.call('voice_dm_save_blob', { bytes, ext }),
  readBytes: (path: string) => shellCalls.call('whisper_read_audio_bytes', { path }),
  transcribeApi: (provider: string, model: string, filePath: string, language: string) =>
    streamingCalls.call('whisper_transcribe_api', { provider, model, filePath, language }),
  transcribeLocal: (model: string, samples: number[], language: string) => streamingCalls.call('whisper_transcribe_local', { model, samples, language }),
  translate: (text: string, sourceLang: string, targetLang: string) =>
    aiCalls.call('translation_translate', { text, sourceLang, targetLang, provider: 'local', model: 'qwen2.5-1.5b' }),
};
