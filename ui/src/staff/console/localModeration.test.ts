import { beforeEach, describe, expect, it } from 'vitest';
import { expireSanctions, moderationActions, searchChat, streamActions, useLocalModeration, useStreamModeration, type Sanction } from './localModeration';

beforeEach(() => {
  useLocalModeration.setState({ queue: [], reports: [], sanctions: [], appeals: [], seeded: false });
  useStreamModeration.setState({ lives: [], chat: [], blockers: [], seeded: false });
});

describe('local moderation lists', () => {
  it.each([
    ['prod', 0, 0],
    ['preprod', 2, 1],
  ])('in %s they hold %i queued items and %i live', (env, queued, lives) => {
    moderationActions.seedIfPreprod(env);
    streamActions.seedIfPreprod(env);
    expect(useLocalModeration.getState().queue).toHaveLength(queued);
    expect(useStreamModeration.getState().lives).toHaveLength(lives);
  });

  it('writes the default notes of each decision', () => {
    moderationActions.seedIfPreprod('preprod');
    moderationActions.decideQueue('q-1', false, '  ');
    moderationActions.decideQueue('q-2', true, '');
    moderationActions.resolveReport('r-1', ' ');
    const s = useLocalModeration.getState();
    expect(s.queue.map((q) => [q.status, q.note])).toEqual([['rejected', 'Non précisé'], ['approved', null]]);
    expect(s.reports[0]).toMatchObject({ status: 'resolved', note: 'Action prise.' });
    useLocalModeration.setState({ reports: [{ id: 'r', target: 'x', reason: '', status: 'open', note: null }] });
    moderationActions.dismissReport('r');
    expect(useLocalModeration.getState().reports[0].note).toBe('Signalement écarté.');
  });

  it.each([
    [true, 'overturned', false],
    [false, 'upheld', true],
  ])('an appeal accepted=%s becomes %s and leaves the sanction active=%s', (accept, status, active) => {
    moderationActions.seedIfPreprod('preprod');
    moderationActions.decideAppeal('a-1', accept);
    const s = useLocalModeration.getState();
    expect(s.appeals[0].status).toBe(status);
    expect(s.sanctions[0].active).toBe(active);
  });

  it('turns expired sanctions inactive and keeps permanent ones', () => {
    const base = { target: 't', kind: 'warn', reason: '' } as const;
    const list: Sanction[] = [{ ...base, id: '1', until: 100, active: true }, { ...base, id: '2', until: 300, active: true }, { ...base, id: '3', until: null, active: true }];
    expect(expireSanctions(list, 200).map((s) => s.active)).toEqual([false, true, true]);
  });

  it('searches the chat by pseudo, channel or content, flagged only on demand', () => {
    streamActions.seedIfPreprod('preprod');
    const chat = useStreamModeration.getState().chat;
    expect(searchChat(chat, 'KAISER', false)).toHaveLength(2);
    expect(searchChat(chat, 'skins', false).map((c) => c.id)).toEqual(['c-1']);
    expect(searchChat(chat, '', true).map((c) => c.id)).toEqual(['c-1']);
  });
});
