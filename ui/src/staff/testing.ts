// Records of the staff commands as the back end answers them, for the tests:
// every field present, the given ones over neutral values.
import type { ContentReport } from '../generated/staff.records';

export const contentReport = (o: Partial<ContentReport> & Pick<ContentReport, 'id'>): ContentReport => ({
  contentKind: 'post', contentId: '1', reporterUserId: 1, reporterUsername: null, targetUserId: null, targetUsername: null, category: 'policy_other', reason: '',
  status: 'open', createdAt: '2026-12-01 10:00:00', resolvedAt: null, resolverUserId: null, resolutionNote: null, gravity: 1, trustPenalty: 0, assigneeId: null,
  assigneeUsername: null, evidenceTranscript: null, ...o,
});
