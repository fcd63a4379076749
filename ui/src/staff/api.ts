// Commands of the staff area: content reports, bug reports, the account
// review and its appeal. The commands bound with records are called through
// the typed caller: their arguments and replies are the records of
// generated/staff.records.ts, every reply read by its strict decoder.
import { ACCOUNTS_REPLY_DECODERS, type AccountsCommandTypes } from '../generated/accounts.records';
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../generated/groups.records';
import { MARKET_REPLY_DECODERS, type MarketCommandTypes, type OfferCreateInput, type OfferUpdateInput } from '../generated/market.records';
import {
  STAFF_REPLY_DECODERS, type AuditListArgs, type BugReportInput, type MediaQueueAddArgs, type ReportCreateInput, type ReviewListArgs, type StaffCommandTypes,
  type TicketCreateInput, type ViolationsListArgs,
} from '../generated/staff.records';
import { currentWindowLabel, invoke } from '../shell/bridge';
import { typedCommandsOf } from '../shell/bridge/calls';
import { shellApi } from '../shell/api';

export type {
  AdminGroup as AdminGroupRecord, AuditEntry, BanEntry, BugReportGroup, ContentReport, ModerationViolation, PlayerBans, Sanction, ScanHit, UserDossier,
  UserSearchHit, MetricsSnapshot, MyTicket, ServerStorage, SupportTicket, SystemHealth, TicketHistoryEntry,
  UserAudit,
} from '../generated/staff.records';
export type { ColumnDiff, SchemaDiffReport, TableDiff } from '../generated/staff.records';
export type {
  AccountStatus, AdminUserRow, AntiAbuseMetrics, BannedWord as BannedWordRecord, InventoryItem, MediaPage, MediaRow, MediaTotals, ReviewItem,
  UploaderTally,
} from '../generated/staff.records';

// The staff commands bound with records: their replies are decoded strictly.
const typed = typedCommandsOf<StaffCommandTypes>(STAFF_REPLY_DECODERS);
const accounts = typedCommandsOf<AccountsCommandTypes>(ACCOUNTS_REPLY_DECODERS);

export type ReportInput = ReportCreateInput;
export const reports = {
  create: (input: ReportInput) => typed.withToken('report_create', { input }),
};

export const bugs = {
  /** Sent signed in or not: without a session the token is empty. */
  report: (input: BugReportInput) => shellApi.bugReport(input),
  list: (status = 'all', search: string | null = null) => typed.withToken('admin_bugs_list', { status, search }),
  setStatus: (bugId: number, status: string) => typed.withToken('admin_bug_set_status', { bugId, status }),
  delete: (bugId: number) => typed.withToken('admin_bug_delete', { bugId }),
};

export type TicketType = 'bug' | 'user' | 'other';
export type TicketStatus = 'open' | 'in_progress' | 'resolved' | 'closed';

export const tickets = {
  create: (input: TicketCreateInput & { ticketType: TicketType }) => typed.withToken('support_ticket_create', { input }),
  mine: () => typed.withToken('my_tickets_list'),
  list: (status: TicketStatus | 'all' = 'all') => typed.withToken('support_tickets_list', { status }),
  claim: (ticketId: string | number) => typed.withToken('support_ticket_claim', { ticketId: Number(ticketId) }),
  setStatus: (ticketId: string | number, newStatus: Exclude<TicketStatus, 'open'>, note: string | null = null) =>
    typed.withToken('support_ticket_set_status', { ticketId: Number(ticketId), newStatus, note }),
  history: (ticketId: string | number) => typed.withToken('ticket_history', { ticketId: Number(ticketId) }),
};

export const reviewApi = {
  accountStatus: () => typed.withToken('account_status'),
  appeal: (q1: string, q2: string, q3: string) => typed.withToken('bot_appeal_submit', { q1, q2, q3 }),
};

// The staff console's commands: the environment launchers, health and
// figures, the account management and the banned-word list.
export const consoleApi = {
  launchProd: () => typed.withToken('admin_launch_prod'),
  launchPreprod: () => typed.withToken('admin_launch_preprod'),
  metrics: () => typed.withToken('admin_metrics_snapshot'),
  storage: () => typed.withToken('admin_server_storage'),
  health: () => typed.withToken('admin_system_health'),
  schemaDiff: () => typed.withToken('admin_schema_diff'),
};

export const adminUsersApi = {
  list: () => typed.withToken('admin_list_users'),
  setTier: (targetUserId: number, newTier: string, comped: boolean) =>
    accounts.withToken('admin_set_user_tier', { targetUserId, newTier, comped }),
  setRole: (targetUserId: number, newRole: string | null) => accounts.withToken('admin_set_staff_role', { targetUserId, newRole }),
  setTrust: (targetUserId: number, newTrust: number) => accounts.withToken('admin_set_user_trust', { targetUserId, newTrust }),
  setVerified: (targetUserId: number, verified: boolean) => accounts.withToken('admin_set_user_verified', { targetUserId, verified }),
  markReviewed: (targetUserId: number) => accounts.withToken('admin_mark_reviewed', { targetUserId }),
  delete: (targetUserId: number) => typed.withToken('admin_delete_user', { targetUserId }),
  ban: (targetUserId: number, reason: string, durationDays: number | null) => typed.withToken('admin_ban_user', { targetUserId, reason, durationDays }),
  unban: (targetUserId: number) => typed.withToken('admin_unban_user', { targetUserId }),
  sanctions: (targetUserId: number) => typed.withToken('admin_list_sanctions', { targetUserId }),
  sanction: (targetUserId: number, scope: string, reason: string, durationHours: number | null, trustPenalty: number | null) =>
    typed.withToken('admin_sanction_user', { targetUserId, scope, groupId: null, reason, durationHours, trustPenalty }),
  liftSanction: (sanctionId: number) => typed.withToken('admin_lift_sanction', { sanctionId }),
};

export const bannedWordsApi = {
  list: () => typed.withToken('admin_banned_words_list'),
  add: (word: string, lang: string, note: string | null) => typed.withToken('admin_banned_words_add', { word, lang, note }),
  remove: (id: number) => typed.withToken('admin_banned_words_remove', { id }),
  setActive: (id: number, active: boolean) => typed.withToken('admin_banned_words_set_active', { id, active }),
  languages: () => typed.call('admin_banned_words_supported_langs'),
};

/** Window operations of the desktop layer for the console's display presets.
 *  Unlike the forgiving `framework` calls, a missing window plug-in is a
 *  failure the caller reports. */
const windowCommand = (command: string, value?: unknown) =>
  invoke(`plugin:window|${command}`, { label: currentWindowLabel(), ...(value === undefined ? {} : { value }) });
const logical = (s: { width: number; height: number }) => ({ Logical: { width: s.width, height: s.height } });
export const consoleWindowApi = {
  setFullscreen: (on: boolean) => windowCommand('set_fullscreen', on),
  unmaximize: () => windowCommand('unmaximize'),
  setMinSize: (size: { width: number; height: number }) => windowCommand('set_min_size', logical(size)),
  setSize: (size: { width: number; height: number }) => windowCommand('set_size', logical(size)),
  center: () => windowCommand('center'),
};

// The console's moderation, investigation, media and list sections.
export const moderationApi = {
  reports: () => typed.withToken('reports_list', { status: 'all' }),
  resolveReport: (reportId: number, note: string, gravity: number) => typed.withToken('report_resolve', { reportId, note, gravity }),
  dismissReport: (reportId: number, note: string) => typed.withToken('report_dismiss', { reportId, note }),
  tickets: (status = 'all') => typed.withToken('support_tickets_list', { status }),
  claimTicket: (ticketId: number) => typed.withToken('support_ticket_claim', { ticketId }),
  setTicketStatus: (ticketId: number, newStatus: string, note: string | null) =>
    typed.withToken('support_ticket_set_status', { ticketId, newStatus, note }),
  ticketHistory: (ticketId: number) => typed.withToken('ticket_history', { ticketId }),
  bansByPlayer: () => typed.withToken('admin_bans_by_player'),
  auditLog: (filter: AuditListArgs) => typed.withToken('admin_audit_log_list', filter),
  antiAbuse: () => typed.withToken('admin_anti_abuse_metrics'),
  groups: () => typed.withToken('admin_groups_list'),
  groupForceDelete: (groupId: string) => typed.withToken('admin_group_force_delete', { groupId }),
  groupSetVisibility: (groupId: string, visibility: string) => typed.withToken('admin_group_set_visibility', { groupId, visibility }),
};

export const investigationsApi = {
  violations: (q: ViolationsListArgs) => typed.withToken('admin_violations_list', q),
  scan: (days: number, perSourceLimit: number, focusWord: string | null) => typed.withToken('admin_scan_violations', { days, perSourceLimit, focusWord }),
  dossier: (userId: number) => typed.withToken('admin_user_dossier', { userId }),
  searchUsers: (query: string) => typed.withToken('admin_investigations_user_search', { query }),
  mediaTotals: () => typed.withToken('admin_media_totals'),
  reviewList: (q: ReviewListArgs) => typed.withToken('admin_media_review_list', q),
  inventory: (days = 30, perSourceLimit = 300) => typed.withToken('admin_media_inventory', { days, perSourceLimit }),
  queueAdd: (q: MediaQueueAddArgs) => typed.withToken('admin_media_queue_add', q),
  decide: (id: number, decision: string) => typed.withToken('admin_media_decide', { id, decision, note: null }),
  scanOne: (id: number) => typed.withToken('admin_media_scan_url', { id }),
  mediaList: (page: number, userId: number | null, perPage = 25) => typed.withToken('admin_media_list', { page, perPage, userId }),
  usageByUser: () => typed.withToken('admin_media_usage_by_user'),
};

// Sponsorship offers are the advertising area's commands; the console is
// their only staff screen.
const market = typedCommandsOf<MarketCommandTypes>(MARKET_REPLY_DECODERS);
export const offersApi = {
  list: (status: string | null) => market.withToken('ad_offer_list_admin', { status }),
  /** Answers the new offer's id. */
  create: (input: OfferCreateInput) => market.withToken('ad_offer_create', { input }),
  update: (input: OfferUpdateInput) => market.withToken('ad_offer_update', { input }),
  setStatus: (offerId: number, status: string) => market.withToken('ad_offer_set_status', { offerId, status }),
};

// The groups area's commands the console calls: official-status requests,
// a group's transfer to another owner and the global search a ticket's
// player is found by.
const groupsTyped = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
export const officialRequestsApi = {
  list: () => groupsTyped.withToken('group_official_requests_list'),
  review: (groupId: string, approve: boolean) => groupsTyped.withToken('group_official_review', { groupId, approve }),
};
export const groupCommandsApi = {
  transferOwnership: (groupId: string, newOwnerPseudo: string) => groupsTyped.withToken('group_transfer_ownership', { groupId, newOwnerPseudo }),
  searchGlobal: (query: string, limit = 8) => groupsTyped.call('search_global', { query, limit }),
};
