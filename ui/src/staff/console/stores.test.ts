import { beforeEach, describe, expect, it } from 'vitest';
import { SECTIONS, SECTION_IDS, sectionOrFirst } from './sectionMap';
import { LOG_BUFFER_SIZE, logEntryId, recordAction, useActionLog, useConsoleStore } from './stores';

beforeEach(() => {
  localStorage.clear();
  useActionLog.setState({ entries: [], bufferSize: LOG_BUFFER_SIZE });
});

describe('section map', () => {
  it('lists the twenty sections in menu order with their step numbers', () => {
    expect(SECTION_IDS).toHaveLength(20);
    expect(SECTIONS.map((s) => s.step)).toEqual([81, 82, 83, 0, 83, 84, 85, 86, 139, 150, 151, 0, 86, 88, 0, 0, 0, 0, 0, 0]);
    expect(SECTION_IDS[0]).toBe('users');
    expect(SECTION_IDS.at(-1)).toBe('display');
  });

  it.each([
    ['users', 'users'],
    ['display', 'display'],
    ['moderation', 'users'],
    ['', 'users'],
    [null, 'users'],
    [42, 'users'],
    ['Users', 'users'],
  ])('a stored %j opens %s', (stored, shown) => {
    expect(sectionOrFirst(stored)).toBe(shown);
  });

  it('keeps only the active section in its store', () => {
    useConsoleStore.getState().actions.setActiveSection('policy');
    expect(JSON.parse(localStorage.getItem('qu3nzo.admin.v1')!).state).toEqual({ activeSection: 'policy' });
  });
});

describe('local action log', () => {
  it('puts the newest entry first, with its defaults', () => {
    recordAction('misc', 'first');
    const e = recordAction('user_ban', 'second', 'u-4');
    const { entries } = useActionLog.getState();
    expect(entries.map((x) => x.summary)).toEqual(['second', 'first']);
    expect(e).toMatchObject({ kind: 'user_ban', actor: 'self', target: 'u-4' });
    expect(entries[1].target).toBeNull();
  });

  it('drops the oldest entry at the 501st action', () => {
    for (let i = 1; i <= 501; i += 1) recordAction('misc', `action ${i}`);
    const { entries } = useActionLog.getState();
    expect(entries).toHaveLength(500);
    expect(entries[0].summary).toBe('action 501');
    expect(entries.at(-1)!.summary).toBe('action 2');
  });

  it.each([
    ['x', 199, 199],
    ['x', 200, 200],
    ['x', 201, 200],
    ['é', 300, 200],
    // A character outside the basic plane counts once and is never split.
    ['😀', 250, 200],
  ])('stores a summary of %s × %i cut to %i characters', (char, times, length) => {
    const summary = char.repeat(times);
    const e = recordAction('misc', summary);
    expect([...e.summary]).toHaveLength(length);
    expect(summary.startsWith(e.summary)).toBe(true);
  });

  it('names entries "au-" + time in base 36 + four base-36 characters', () => {
    expect(logEntryId(1_700_000_000_000, () => 0.5)).toBe(`au-${(1_700_000_000_000).toString(36)}-iiii`);
    expect(logEntryId()).toMatch(/^au-[0-9a-z]+-[0-9a-z]{4}$/);
  });

  it('survives a restart through its stored copy, and clears', async () => {
    recordAction('misc', 'kept');
    const stored = JSON.parse(localStorage.getItem('qu3nzo.admin-audit.v1')!);
    expect(stored.state.bufferSize).toBe(500);
    expect(stored.state.entries[0].summary).toBe('kept');
    const copy = localStorage.getItem('qu3nzo.admin-audit.v1')!;
    useActionLog.setState({ entries: [] });
    localStorage.setItem('qu3nzo.admin-audit.v1', copy);
    await useActionLog.persist.rehydrate();
    expect(useActionLog.getState().entries[0].summary).toBe('kept');
    useActionLog.getState().actions.clear();
    expect(useActionLog.getState().entries).toEqual([]);
  });
});
