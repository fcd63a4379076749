// Command wrappers shared by every screen. `callCommand` answers content
// commands from the demonstration data set in pre-production mock mode and
// otherwise goes to the back end.
import { invoke } from '.';
import { mockCollectionFor, readMockCollection } from '../mock';

type Args = Record<string, unknown> | undefined;

let mockGate: () => boolean = () => false;
/** Set once by the mock store: true when preprod and mock mode is on. */
export function setMockGate(gate: () => boolean) {
  mockGate = gate;
}

export async function callCommand<T = unknown>(cmd: string, args?: Args): Promise<T> {
  if (mockGate()) {
    const collection = mockCollectionFor(cmd);
    if (collection) {
      const rows = readMockCollection(collection) as Record<string, unknown>[];
      if (args && 'id' in args) return rows.find((r) => r.id === args.id) as T;
      return rows as T;
    }
  }
  return invoke<T>(cmd, args);
}

/** List readers degrade to an empty list; the screens' empty states follow. */
async function list<T = unknown>(cmd: string, args?: Args): Promise<T[]> {
  try {
    const v = await callCommand<T[]>(cmd, args);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

export const journals = {
  listPublished: (token: string) => list('journals_list_published', { token }),
  listByGroup: (token: string, groupId: string) => list('journals_list_by_group', { token, groupId }),
  chaptersGet: (token: string, journalId: string) => list('journal_chapters_get', { token, journalId }),
  create: (token: string, input: Record<string, unknown>) => callCommand('journal_create', { token, input }),
  update: (token: string, journalId: string, input: Record<string, unknown>) => callCommand('journal_update', { token, journalId, input }),
  publish: (token: string, journalId: string) => callCommand('journal_publish', { token, journalId }),
  archive: (token: string, journalId: string) => callCommand('journal_archive', { token, journalId }),
  chapterUpsert: (token: string, input: Record<string, unknown>) => callCommand('journal_chapter_upsert', { token, input }),
  chapterDelete: (token: string, chapterId: string) => callCommand('journal_chapter_delete', { token, chapterId }),
};

export const articles = {
  listPublished: (token: string, category: string | null = null) => list('articles_list_published', { token, category }),
  create: (token: string, input: Record<string, unknown>) => callCommand('article_create', { token, input }),
  update: (token: string, articleId: string, input: Record<string, unknown>) => callCommand('article_update', { token, articleId, input }),
  publish: (token: string, articleId: string) => callCommand('article_publish', { token, articleId }),
  archive: (token: string, articleId: string) => callCommand('article_archive', { token, articleId }),
};

export const videos = {
  highlightsTrending: (token: string) => list('highlights_list_trending', { token }),
  highlightsByPlayer: (token: string, playerId: string) => list('highlights_list_by_player', { token, playerId }),
  channels: (token: string) => list('video_channels_list', { token }),
  published: (token: string, channelId: string | null = null, category: string | null = null) =>
    list('videos_list_published', { token, channelId, category }),
  publishFromRecord: (token: string, input: Record<string, unknown>) => callCommand('video_publish_from_record', { token, input }),
};

export const tvChannels = {
  list: (token: string) => list('tv_channels_list', { token }),
  items: (token: string, channelId: string) => list('tv_channel_items_list', { token, channelId }),
  nowPlaying: (token: string, channelId: string) => callCommand('tv_channel_now_playing', { token, channelId }),
  create: (token: string, title: string, description: string | null = null) => callCommand('tv_channel_create', { token, title, description }),
  addItem: (token: string, channelId: string, sourceKind: string, sourceId: string) =>
    callCommand('tv_channel_add_item', { token, channelId, sourceKind, sourceId }),
  fillTopClips: (token: string, channelId: string) => callCommand('tv_channel_fill_top_clips', { token, channelId, limit: null }),
  removeItem: (token: string, channelId: string, itemId: string) => callCommand('tv_channel_remove_item', { token, channelId, itemId }),
  delete: (token: string, channelId: string) => callCommand('tv_channel_delete', { token, channelId }),
};

export const mediaExpiry = {
  list: (token: string) => list<{ kind: string; id: string | number; expired: boolean; grace_until: string | number }>('media_expiring_list', { token }),
  renew: (token: string, kind: string, id: string | number) => callCommand('media_renew', { token, kind, id }),
};

export const activity = {
  track: (token: string | null, page: string, feature: string) => invoke('activity_track', { token, page, feature }),
  breakdown: (token: string, sinceHours = 24) => invoke('activity_breakdown', { token, sinceHours }),
  users: (token: string, sinceHours = 24) => invoke('activity_users', { token, sinceHours }),
  userDetail: (token: string, targetUserId: string, sinceHours = 24) => invoke('activity_user_detail', { token, targetUserId, sinceHours }),
};

export interface ReportInput {
  contentKind: string;
  contentId: string;
  targetUserId: number | null;
  category: string;
  reason: string;
  evidenceTranscript: string | null;
}
export const reports = {
  create: (token: string, input: ReportInput) => invoke('report_create', { token, input }),
};

export const bugs = {
  report: (token: string, input: Record<string, unknown>) => invoke('bug_report', { token, input }),
  list: (token: string, status = 'all', search: string | null = null) => invoke('admin_bugs_list', { token, status, search }),
  setStatus: (token: string, bugId: number, status: string) => invoke('admin_bug_set_status', { token, bugId, status }),
  delete: (token: string, bugId: number) => invoke('admin_bug_delete', { token, bugId }),
};

const imageCache = new Map<string, Promise<string>>();
/** Turns an outside picture into a data URL so a canvas can read it. */
export function fetchImageDataUrl(url: string): Promise<string> | string {
  if (!/^https?:\/\//.test(url)) return url;
  const cached = imageCache.get(url);
  if (cached) return cached;
  const p = invoke<string>('fetch_image_data_url', { url });
  imageCache.set(url, p);
  p.catch(() => imageCache.delete(url));
  return p;
}
