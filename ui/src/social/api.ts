// Commands of the social area: presence and nudges, notifications, friends,
// profiles, messages, media and the publications (journals, articles).
import type { SocialCommand } from '../generated/social';
import { commandsOf } from '../shell/bridge/calls';

const social = commandsOf<SocialCommand>();
type Row = Record<string, unknown>;

export const presenceApi = {
  set: (status: string) => social.withToken('presence_set', { status }),
  heartbeat: () => social.withToken('presence_heartbeat'),
  query: (userIds: number[]) => social.withToken<{ user_id: unknown; status: unknown }[]>('presence_query', { userIds }),
  /** Seconds since the last keyboard or mouse input on this machine. */
  idleSeconds: () => social.call<unknown>('system_idle_seconds'),
  nudges: (sinceId: number | null) =>
    social.withToken<{ id: unknown; sender_id: unknown; sender_pseudo: unknown; created_at: unknown }[]>('nudge_poll', { sinceId }),
};

export const notificationsApi = {
  list: (limit = 50) => social.withToken<unknown>('notifications_list', { limit }),
  markRead: (ids: number[]) => social.withToken('notifications_mark_read', { ids }),
};

export const friendsApi = {
  /** The raw rows of one of the relation lists. */
  rows: (cmd: 'friends_list' | 'friend_requests_incoming' | 'friend_requests_outgoing' | 'friends_blocked_list' | 'relations_recommendations', args?: Row) =>
    social.withToken<unknown>(cmd, args),
  sendRequest: (targetUserId: string) => social.withToken('friend_send_request', { targetUserId }),
  accept: (peerUserId: string) => social.withToken('friend_accept', { peerUserId }),
  decline: (peerUserId: string) => social.withToken('friend_decline', { peerUserId }),
  remove: (peerUserId: string) => social.withToken('friend_remove', { peerUserId }),
  block: (targetUserId: string) => social.withToken('friend_block', { targetUserId }),
  unblock: (peerUserId: string) => social.withToken('friend_unblock', { peerUserId }),
};

export const profilesApi = {
  /** A profile row; `null` asks for the signed-in user's own. */
  get: (targetUserId: string | number | null) => social.withToken<Row | null>('profile_get', { targetUserId }),
};

export const messagesApi = {
  sendToChannel: (channelId: string, content: string, clientLocalId: string) =>
    social.withToken<unknown>('chat_send_message', { channelId, content, clientLocalId }),
};

export const searchApi = {
  universal: (query: string, limit = 5) => social.call<unknown>('universal_search', { query, limit }),
};

export const activity = {
  track: (page: string, feature: string) => social.withToken('activity_track', { page, feature }),
  breakdown: (sinceHours = 24) => social.withToken('activity_breakdown', { sinceHours }),
  users: (sinceHours = 24) => social.withToken('activity_users', { sinceHours }),
  userDetail: (targetUserId: string, sinceHours = 24) => social.withToken('activity_user_detail', { targetUserId, sinceHours }),
};

export interface ExpiringMedia { kind: string; id: string | number; expired: boolean; grace_until: string | number }
export const mediaExpiry = {
  list: () => social.list<ExpiringMedia>('media_expiring_list'),
  /** The raw answer, for callers that tell a failure from an empty list. */
  read: () => social.withToken<unknown>('media_expiring_list'),
  renew: (kind: string, id: string | number) => social.withToken('media_renew', { kind, id }),
};

const imageCache = new Map<string, Promise<string>>();
/** Turns an outside picture into a data URL so a canvas can read it. */
export function fetchImageDataUrl(url: string): Promise<string> | string {
  if (!/^https?:\/\//.test(url)) return url;
  const cached = imageCache.get(url);
  if (cached) return cached;
  const p = social.call<string>('fetch_image_data_url', { url });
  imageCache.set(url, p);
  p.catch(() => imageCache.delete(url));
  return p;
}

export const journals = {
  listPublished: () => social.list('journals_list_published'),
  listByGroup: (groupId: string) => social.list('journals_list_by_group', { groupId }),
  chaptersGet: (journalId: string) => social.list('journal_chapters_get', { journalId }),
  create: (input: Row) => social.withToken('journal_create', { input }),
  update: (journalId: string, input: Row) => social.withToken('journal_update', { journalId, input }),
  publish: (journalId: string) => social.withToken('journal_publish', { journalId }),
  archive: (journalId: string) => social.withToken('journal_archive', { journalId }),
  chapterUpsert: (input: Row) => social.withToken('journal_chapter_upsert', { input }),
  chapterDelete: (chapterId: string) => social.withToken('journal_chapter_delete', { chapterId }),
};

export const articles = {
  listPublished: (category: string | null = null) => social.list('articles_list_published', { category }),
  create: (input: Row) => social.withToken('article_create', { input }),
  update: (articleId: string, input: Row) => social.withToken('article_update', { articleId, input }),
  publish: (articleId: string) => social.withToken('article_publish', { articleId }),
  archive: (articleId: string) => social.withToken('article_archive', { articleId }),
};
