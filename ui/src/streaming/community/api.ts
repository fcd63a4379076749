// Commands of a live stream's community: its chat, polls, subtitles,
// moderation team, bans, reports and log, and the gems that move on it.
// The rows come back as the back end sends them (snake_case, ids as texts
// where the back end sends texts); the screens map them.
import type { StreamingCommand } from '../../generated/streaming';
import { commandsOf } from '../../shell/bridge/calls';

const streaming = commandsOf<StreamingCommand>();

/** One stored chat line. */
export interface StreamChatMessageRow {
  id: string;
  stream_id: string;
  user_id: string;
  pseudo: string;
  avatar_url: string | null;
  username_style: string | null;
  content: string;
  created_at: string;
}

/** A stream's poll with its counts and the caller's own vote. */
export interface StreamPollRow {
  id: number;
  stream_id: string;
  question: string;
  options: string[];
  counts: number[];
  total_votes: number;
  my_vote: number | null;
  is_active: boolean;
  closes_at: string;
  created_at: string;
  closed_at: string | null;
}

export interface StreamModeratorRow { user_id: string; pseudo: string; avatar_url: string | null; status: 'active' | 'pending'; created_at: number }
export interface StreamBanRow { user_id: string; pseudo: string; avatar_url: string | null; reason: string; created_at: number }
export interface StreamChatReportRow {
  id: number;
  streamer_id: string;
  streamer_pseudo: string;
  reporter_pseudo: string;
  target_pseudo: string;
  message_excerpt: string;
  reason: string;
  status: 'pending' | 'dismissed' | 'actioned';
  created_at: number;
}
export interface StreamModLogRow { id: number; action: string; actor_pseudo: string; target_pseudo: string | null; detail: string; created_at: number }
/** What a tip or an award answers. */
export interface GemTransferResult { from_balance: number; to_balance: number; to_pseudo: string; amount: number }

export const streamChat = {
  /** Needs no session: anyone who knows the stream id reads its chat. */
  history: (streamId: string, sinceId: string | null = null, limit: number | null = null) =>
    streaming.call<StreamChatMessageRow[]>('stream_chat_history', { streamId, sinceId, limit }),
  post: (streamId: string, content: string) => streaming.withToken<StreamChatMessageRow>('stream_chat_post', { streamId, content }),
  report: (streamerId: number, messageId: number, targetPseudo: string, messageExcerpt: string, reason: string) =>
    streaming.withToken<number>('stream_chat_report', { streamerId, messageId, targetPseudo, messageExcerpt, reason }),
  /** The ids, among `userIds`, of the viewers on the caller's game server. */
  sameServerUserIds: (userIds: number[]) => streaming.withToken<number[]>('stream_same_server_user_ids', { userIds }),
};

export const streamPolls = {
  create: (streamId: string, question: string, options: string[], durationSec: number) =>
    streaming.withToken<StreamPollRow>('stream_poll_create', { streamId, question, options, durationSec }),
  vote: (pollId: number, optionIndex: number) => streaming.withToken<StreamPollRow>('stream_poll_vote', { pollId, optionIndex }),
  close: (pollId: number) => streaming.withToken<StreamPollRow | null>('stream_poll_close', { pollId }),
  current: (streamId: string) => streaming.withToken<StreamPollRow | null>('stream_poll_current', { streamId }),
};

export const streamModeration = {
  invite: (targetUserId: number) => streaming.withToken<null>('stream_mod_invite', { targetUserId }),
  /** Accepts or declines a streamer's invitation to moderate their streams. */
  respond: (streamerId: number, accept: boolean) => streaming.withToken<null>('stream_mod_respond', { streamerId, accept }),
  list: (streamerId: number) => streaming.withToken<StreamModeratorRow[]>('stream_mod_list', { streamerId }),
  revoke: (moderatorId: number) => streaming.withToken<null>('stream_mod_revoke', { moderatorId }),
  log: (limit: number | null = 100) => streaming.withToken<StreamModLogRow[]>('stream_mod_log_list', { limit }),
  bans: () => streaming.withToken<StreamBanRow[]>('stream_bans_list'),
  liftBan: (bannedUserId: number) => streaming.withToken<null>('stream_ban_lift', { bannedUserId }),
  reports: (limit: number | null = 100) => streaming.withToken<StreamChatReportRow[]>('stream_chat_reports_list', { limit }),
  resolveReport: (reportId: number, status: 'pending' | 'dismissed' | 'actioned') =>
    streaming.withToken<null>('stream_chat_report_resolve', { reportId, status }),
};

export const streamGems = {
  tip: (streamerUserId: number, streamId: string, amount: number, message: string | null, clientLocalId: string) =>
    streaming.withToken<GemTransferResult>('gems_tip_streamer', { streamerUserId, streamId, amount, message, clientLocalId }),
  award: (streamerUserId: number, targetUserId: number, streamId: string, amount: number, note: string | null, clientLocalId: string) =>
    streaming.withToken<GemTransferResult>('gems_award_viewer', { streamerUserId, targetUserId, streamId, amount, note, clientLocalId }),
};
