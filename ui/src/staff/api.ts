// Commands of the staff area: content reports, bug reports, the account
// review and its appeal.
import type { StaffCommand } from '../generated/staff';
import { commandsOf, sessionToken } from '../shell/bridge/calls';

const staff = commandsOf<StaffCommand>();

export interface ReportInput {
  contentKind: string;
  contentId: string;
  targetUserId: number | null;
  category: string;
  reason: string;
  evidenceTranscript: string | null;
}
export const reports = {
  create: (input: ReportInput) => staff.withToken('report_create', { input }),
};

export const bugs = {
  /** Sent signed in or not: without a session the token is empty. */
  report: (input: Record<string, unknown>) => staff.call('bug_report', { token: sessionToken() ?? '', input }),
  list: (status = 'all', search: string | null = null) => staff.withToken('admin_bugs_list', { status, search }),
  setStatus: (bugId: number, status: string) => staff.withToken('admin_bug_set_status', { bugId, status }),
  delete: (bugId: number) => staff.withToken('admin_bug_delete', { bugId }),
};

export type TicketType = 'bug' | 'user' | 'other';
export type TicketStatus = 'open' | 'in_progress' | 'resolved' | 'closed';
/** The reporter's view of one of his tickets: never who handles it. */
export interface MyTicket {
  id: string; ticketType: string; targetUsername: string | null; subject: string; body: string; status: string; createdAt: string; updatedAt: string;
}
/** The staff view of a ticket. */
export interface SupportTicket {
  id: string; reporterId: number; reporterUsername: string | null; ticketType: string; targetUserId: number | null; targetUsername: string | null;
  subject: string; body: string; status: string; assigneeId: number | null; assigneeUsername: string | null; createdAt: string; updatedAt: string;
}
export interface TicketHistoryEntry {
  id: string; actorId: number | null; actorUsername: string | null; fromStatus: string | null; toStatus: string; note: string | null; createdAt: string;
}
export interface TicketCreateInput { ticketType: TicketType; targetUserId: number | null; subject: string; body: string }

const asArray = async <T>(p: Promise<unknown>): Promise<T[]> => {
  const v = await p;
  return Array.isArray(v) ? (v as T[]) : [];
};

export const tickets = {
  create: (input: TicketCreateInput) => staff.withToken<MyTicket>('support_ticket_create', { input }),
  mine: () => asArray<MyTicket>(staff.withToken('my_tickets_list')),
  list: (status: TicketStatus | 'all' = 'all') => asArray<SupportTicket>(staff.withToken('support_tickets_list', { status })),
  claim: (ticketId: string | number) => staff.withToken<SupportTicket>('support_ticket_claim', { ticketId: Number(ticketId) }),
  setStatus: (ticketId: string | number, newStatus: Exclude<TicketStatus, 'open'>, note: string | null = null) =>
    staff.withToken<SupportTicket>('support_ticket_set_status', { ticketId: Number(ticketId), newStatus, note }),
  history: (ticketId: string | number) => asArray<TicketHistoryEntry>(staff.withToken('ticket_history', { ticketId: Number(ticketId) })),
};

export const reviewApi = {
  accountStatus: <T = unknown>() => staff.withToken<T>('account_status'),
  appeal: (q1: string, q2: string, q3: string) => staff.withToken('bot_appeal_submit', { q1, q2, q3 }),
};
