// Commands of a live stream's community: its chat, polls, subtitles,
// moderation team, bans, reports and log, and the gems that move on it.
// Arguments and replies are the commands' records
// (generated/streaming.records.ts), each reply read by its strict decoder:
// snake_case, ids as texts where the back end sends texts; the screens map
// them.
import {
  STREAMING_REPLY_DECODERS,
  type GemTransferResult,
  type StreamBanRow,
  type StreamChatLine,
  type StreamChatReportRow,
  type StreamModeratorRow,
  type StreamModLogRow,
  type StreamPoll,
  type StreamingCommandTypes,
} from '../../generated/streaming.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const typed = typedCommandsOf<StreamingCommandTypes>(STREAMING_REPLY_DECODERS);

/** One stored chat line. */
export type StreamChatMessageRow = StreamChatLine;
/** A stream's poll with its counts and the caller's own vote. */
export type StreamPollRow = StreamPoll;
export type { GemTransferResult, StreamBanRow, StreamChatReportRow, StreamModeratorRow, StreamModLogRow };

export const streamChat = {
  /** Needs no session: anyone who knows the stream id reads its chat. */
  history: (streamId: string, sinceId: string | null = null, limit: number | null = null) =>
    typed.call('stream_chat_history', { streamId, sinceId, limit }),
  post: (streamId: string, content: string) => typed.withToken('stream_chat_post', { streamId, content }),
  report: (streamerId: number, messageId: number, targetPseudo: string, messageExcerpt: string, reason: string) =>
    typed.withToken('stream_chat_report', { streamerId, messageId, targetPseudo, messageExcerpt, reason }),
  /** The ids, among `userIds`, of the viewers on the caller's game server. */
  sameServerUserIds: (userIds: number[]) => typed.withToken('stream_same_server_user_ids', { userIds }),
};

export const streamPolls = {
  create: (streamId: string, question: string, options: string[], durationSec: number) =>
    typed.withToken('stream_poll_create', { streamId, question, options, durationSec }),
  vote: (pollId: number, optionIndex: number) => typed.withToken('stream_poll_vote', { pollId, optionIndex }),
  close: (pollId: number) => typed.withToken('stream_poll_close', { pollId }),
  current: (streamId: string) => typed.withToken('stream_poll_current', { streamId }),
};

export const streamModeration = {
  invite: (targetUserId: number) => typed.withToken('stream_mod_invite', { targetUserId }),
  /** Accepts or declines a streamer's invitation to moderate their streams. */
  respond: (streamerId: number, accept: boolean) => typed.withToken('stream_mod_respond', { streamerId, accept }),
  list: (streamerId: number) => typed.withToken('stream_mod_list', { streamerId }),
  revoke: (moderatorId: number) => typed.withToken('stream_mod_revoke', { moderatorId }),
  log: (limit: number | null = 100) => typed.withToken('stream_mod_log_list', { limit }),
  bans: () => typed.withToken('stream_bans_list'),
  liftBan: (bannedUserId: number) => typed.withToken('stream_ban_lift', { bannedUserId }),
  reports: (limit: number | null = 100) => typed.withToken('stream_chat_reports_list', { limit }),
  resolveReport: (reportId: number, status: 'pending' | 'dismissed' | 'actioned') =>
    typed.withToken('stream_chat_report_resolve', { reportId, status }),
};

export const streamGems = {
  tip: (streamerUserId: number, streamId: string, amount: number, message: string | null, clientLocalId: string) =>
    typed.withToken('gems_tip_streamer', { streamerUserId, streamId, amount, message, clientLocalId }),
  award: (streamerUserId: number, targetUserId: number, streamId: string, amount: number, note: string | null, clientLocalId: string) =>
    typed.withToken('gems_award_viewer', { streamerUserId, targetUserId, streamId, amount, note, clientLocalId }),
};
