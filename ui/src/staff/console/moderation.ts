// Content reports as the "Tickets" section reads them: the mapping of the
// server's rows, the gravity scale and the per-target grouping.
import type { ContentReport as ContentReportRecord, SupportTicket as SupportTicketRecord } from '../api';

export const REPORT_CATEGORIES = ['spam', 'hate_speech', 'harassment', 'illegal', 'nsfw', 'policy_other'] as const;
export type ReportCategory = (typeof REPORT_CATEGORIES)[number];
export type ReportStatus = 'open' | 'resolved' | 'dismissed';

/** Trust penalty applied to the target at each gravity, 0 to 4. */
export const GRAVITY_PENALTY = [0, 5, 10, 20, 40] as const;
export const REPEAT_OFFENDER_MIN = 3;

export interface ReportTicket {
  id: string;
  contentKind: string;
  contentId: string;
  reporterId: number | null;
  reporterPseudo: string;
  targetId: number | null;
  targetPseudo: string | null;
  category: ReportCategory;
  reason: string;
  status: ReportStatus;
  gravity: number;
  trustPenalty: number;
  assigneePseudo: string | null;
  createdAt: string;
  updatedAt: string;
  resolutionNote: string | null;
  evidenceTranscript: string | null;
}

export const reportCategory = (v: string): ReportCategory => ((REPORT_CATEGORIES as readonly string[]).includes(v) ? (v as ReportCategory) : 'policy_other');
const reportStatus = (v: string): ReportStatus => (v === 'resolved' || v === 'dismissed' ? v : 'open');
export const clampGravity = (v: number): number => Math.min(4, Math.max(0, Math.trunc(v)));

/** The section's view of a report record: the accounts named by their id
 *  when they have no name, an unknown category or status read as the
 *  catch-all and open, the gravity kept within its scale. */
export function mapReport(r: ContentReportRecord): ReportTicket {
  const targetId = r.targetUserId;
  return {
    id: r.id,
    contentKind: r.contentKind,
    contentId: r.contentId,
    reporterId: r.reporterUserId,
    reporterPseudo: r.reporterUsername || `#${r.reporterUserId}`,
    targetId,
    targetPseudo: targetId === null ? null : r.targetUsername || `#${targetId}`,
    category: reportCategory(r.category),
    reason: r.reason,
    status: reportStatus(r.status),
    gravity: clampGravity(r.gravity),
    trustPenalty: r.trustPenalty,
    assigneePseudo: r.assigneeUsername || null,
    createdAt: r.createdAt,
    updatedAt: r.resolvedAt || r.createdAt,
    resolutionNote: r.resolutionNote || null,
    evidenceTranscript: r.evidenceTranscript || null,
  };
}

/** The answer of a decision replaces the report of the same id. */
export const replaceReport = (list: ReportTicket[], next: ReportTicket): ReportTicket[] => list.map((r) => (r.id === next.id ? next : r));

export interface ReportCounts { open: number; resolved: number; dismissed: number; total: number }
export function reportCounts(list: ReportTicket[]): ReportCounts {
  const c = { open: 0, resolved: 0, dismissed: 0, total: list.length };
  for (const r of list) c[r.status] += 1;
  return c;
}

export interface TargetGroup {
  targetId: number | null;
  targetPseudo: string | null;
  reports: ReportTicket[];
  open: number;
  penalty: number;
  categories: { category: ReportCategory; count: number }[];
  repeatOffender: boolean;
}

/** Reports grouped by target: most reports first, then most open ones, then
 *  the largest total penalty; reports without a target form one group that
 *  always comes last. */
export function groupByTarget(list: ReportTicket[]): TargetGroup[] {
  const groups = new Map<string, ReportTicket[]>();
  for (const r of list) {
    const key = r.targetId === null ? 'none' : String(r.targetId);
    const g = groups.get(key);
    if (g) g.push(r);
    else groups.set(key, [r]);
  }
  const out: TargetGroup[] = [...groups.values()].map((reports) => {
    const counts = new Map<ReportCategory, number>();
    for (const r of reports) counts.set(r.category, (counts.get(r.category) ?? 0) + 1);
    const first = reports[0];
    return {
      targetId: first.targetId,
      targetPseudo: first.targetPseudo,
      reports,
      open: reports.filter((r) => r.status === 'open').length,
      penalty: reports.reduce((s, r) => s + r.trustPenalty, 0),
      categories: [...counts.entries()].map(([category, count]) => ({ category, count })).sort((a, b) => b.count - a.count),
      repeatOffender: first.targetId !== null && reports.length >= REPEAT_OFFENDER_MIN,
    };
  });
  return out.sort((a, b) => {
    if ((a.targetId === null) !== (b.targetId === null)) return a.targetId === null ? 1 : -1;
    return b.reports.length - a.reports.length || b.open - a.open || b.penalty - a.penalty;
  });
}

// Support tickets as staff see them.
export const TICKET_STATUSES = ['open', 'in_progress', 'resolved', 'closed'] as const;
export type TicketStatus = (typeof TICKET_STATUSES)[number];
export interface SupportTicket {
  id: string;
  reporterId: number | null;
  reporterPseudo: string;
  ticketType: string;
  subject: string;
  body: string;
  status: TicketStatus;
  assigneePseudo: string | null;
  createdAt: string;
  updatedAt: string;
}
const ticketStatus = (v: string): TicketStatus => ((TICKET_STATUSES as readonly string[]).includes(v) ? (v as TicketStatus) : 'open');
/** The section's view of a ticket record: the reporter named by his id when
 *  his account has no name, an unknown status read as open. */
export function mapTicket(r: SupportTicketRecord): SupportTicket {
  return {
    id: r.id,
    reporterId: r.reporterId,
    reporterPseudo: r.reporterUsername || `#${r.reporterId}`,
    ticketType: r.ticketType,
    subject: r.subject,
    body: r.body,
    status: ticketStatus(r.status),
    assigneePseudo: r.assigneeUsername || null,
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
  };
}
