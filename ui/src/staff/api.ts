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

export const reviewApi = {
  accountStatus: <T = unknown>() => staff.withToken<T>('account_status'),
  appeal: (q1: string, q2: string, q3: string) => staff.withToken('bot_appeal_submit', { q1, q2, q3 }),
};

// The staff console's commands: the environment launchers, health and
// figures, the account management and the banned-word list.
export interface LaunchAnswer { launched_path?: string }
export const consoleApi = {
  launchProd: () => staff.withToken<LaunchAnswer>('admin_launch_prod'),
  launchPreprod: () => staff.withToken<LaunchAnswer>('admin_launch_preprod'),
};
