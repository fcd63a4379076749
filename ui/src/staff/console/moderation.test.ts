import { describe, expect, it } from 'vitest';
import type { ContentReport } from '../api';
import { groupByTarget, mapReport, mapTicket, replaceReport, reportCounts, type ReportTicket } from './moderation';

const report = (id: string, target: number | null, extra: Partial<ContentReport> = {}): ReportTicket =>
  mapReport({
    id, contentKind: 'post', contentId: '1', reporterUserId: 9, reporterUsername: 'r', targetUserId: target, targetUsername: 't', category: 'spam', reason: '',
    status: 'open', createdAt: '2026-01-01T00:00:00Z', resolvedAt: null, resolverUserId: null, resolutionNote: null, gravity: 0, trustPenalty: 0, assigneeId: null,
    assigneeUsername: null, evidenceTranscript: null, ...extra,
  });

describe('report mapping', () => {
  it.each([
    ['unknown category', { category: 'weird' }, { category: 'policy_other' }],
    ['unknown status', { status: 'archived' }, { status: 'open' }],
    ['gravity above the scale', { gravity: 9 }, { gravity: 4 }],
    ['gravity missing', {}, { gravity: 0, trustPenalty: 0 }],
    ['pseudos missing', { reporterUsername: null, targetUsername: null, targetUserId: 7 }, { reporterPseudo: '#9', targetPseudo: '#7' }],
    ['no target', { targetUserId: null, targetUsername: 'x' }, { targetId: null, targetPseudo: null }],
    ['update time from the resolution', { resolvedAt: '2026-02-01T00:00:00Z' }, { updatedAt: '2026-02-01T00:00:00Z' }],
    ['update time falls back to creation', {}, { updatedAt: '2026-01-01T00:00:00Z' }],
  ])('%s', (_name, extra, expected) => {
    expect(report('1', 5, extra)).toMatchObject(expected);
  });

  it('replaces a decided report by id and counts statuses', () => {
    const list = [report('1', 5), report('2', 5)];
    const next = replaceReport(list, report('2', 5, { status: 'resolved', gravity: 2, trustPenalty: 10 }));
    expect(next.map((r) => r.status)).toEqual(['open', 'resolved']);
    expect(reportCounts(next)).toEqual({ open: 1, resolved: 1, dismissed: 0, total: 2 });
  });

  it('maps a support ticket with fallbacks', () => {
    const ticket = {
      id: '3', reporterId: 4, reporterUsername: null, ticketType: 'bug', targetUserId: null, targetUsername: null, subject: 's', body: 'b',
      status: 'paused', assigneeId: null, assigneeUsername: null, createdAt: '', updatedAt: '',
    };
    expect(mapTicket(ticket)).toMatchObject({ id: '3', reporterPseudo: '#4', status: 'open', assigneePseudo: null });
  });
});

describe('reports grouped by target', () => {
  it('orders by reports, then open reports, then penalty, with no target last', () => {
    const list = [
      report('n1', null), report('n2', null), report('n3', null), report('n4', null),
      report('a1', 1, { status: 'resolved', trustPenalty: 40 }), report('a2', 1, { status: 'resolved' }),
      report('b1', 2), report('b2', 2, { status: 'dismissed' }),
      report('c1', 3, { status: 'resolved', trustPenalty: 5 }), report('c2', 3, { status: 'resolved', trustPenalty: 5 }),
      report('d1', 4, { category: 'nsfw' }), report('d2', 4, { category: 'harassment' }), report('d3', 4, { category: 'harassment' }),
    ];
    const groups = groupByTarget(list);
    expect(groups.map((g) => g.targetId)).toEqual([4, 2, 1, 3, null]);
    expect(groups.map((g) => g.repeatOffender)).toEqual([true, false, false, false, false]);
    expect(groups[0].categories).toEqual([{ category: 'harassment', count: 2 }, { category: 'nsfw', count: 1 }]);
    expect(groups[2].penalty).toBe(40);
  });

  it('never marks the group without target as a repeat offender', () => {
    expect(groupByTarget([report('1', null), report('2', null), report('3', null)])[0].repeatOffender).toBe(false);
  });
});
