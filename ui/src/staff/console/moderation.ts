// Content reports as the "Tickets" section reads them: the mapping of the
// server's rows, the gravity scale and the per-target grouping.
import type { SupportTicket as SupportTicketRecord } from '../api';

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

type Raw = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const optText = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const optInt = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : typeof v === 'string' && /^-?\d+$/.test(v) ? Number(v) : null);

export const reportCategory = (v: unknown): ReportCategory => ((REPORT_CATEGORIES as readonly unknown[]).includes(v) ? (v as ReportCategory) : 'policy_other');
const reportStatus = (v: unknown): ReportStatus => (v === 'resolved' || v === 'dismissed' ? v : 'open');
export const clampGravity = (v: unknown): number => {
  const n = typeof v === 'number' && Number.isFinite(v) ? Math.trunc(v) : 0;
  return Math.min(4, Math.max(0, n));
};

export function mapReport(r: Raw): ReportTicket {
  const reporterId = optInt(r.reporterUserId);
  const targetId = optInt(r.targetUserId);
  const createdAt = text(r.createdAt);
  return {
    id: text(r.id),
    contentKind: text(r.contentKind),
    contentId: text(r.contentId),
    reporterId,
    reporterPseudo: optText(r.reporterUsername) ?? `#${reporterId ?? 0}`,
    targetId,
    targetPseudo: targetId === null ? null : (optText(r.targetUsername) ?? `#${targetId}`),
    category: reportCategory(r.category),
    reason: text(r.reason),
    status: reportStatus(r.status),
    gravity: clampGravity(r.gravity),
    trustPenalty: optInt(r.trustPenalty) ?? 0,
    assigneePseudo: optText(r.assigneeUsername),
    createdAt,
    updatedAt: optText(r.resolvedAt) ?? createdAt,
    resolutionNote: optText(r.resolutionNote),
    evidenceTranscript: optText(r.evidenceTranscript),
  };
}

export const mapReports = (rows: unknown): ReportTicket[] =>
  Array.isArray(rows) ? rows.filter((r): r is Raw => !!r && typeof r === 'object').map(mapReport) : [];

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
