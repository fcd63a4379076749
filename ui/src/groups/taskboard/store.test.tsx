import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextStatus, visibleTasks, type Task } from './store';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const task = (id: string, over: Partial<Task> = {}): Task => ({ id, title: id, body: '', status: 'open', priority: 'medium', groupId: 'quenzo-crew', createdAt: '2026-06-01T00:00:00.000Z', ...over });

describe('task board', () => {
  it.each([
    ['open', 'in-progress'],
    ['in-progress', 'closed'],
    ['closed', 'open'],
  ] as const)('cycles %s to %s', (from, to) => expect(nextStatus(from)).toBe(to));

  const tasks = [
    task('a', { title: 'Crash au lancement', priority: 'urgent' }),
    task('b', { title: 'Bannière', status: 'closed', priority: 'low' }),
    task('c', { title: 'Tournoi CRASH test', status: 'in-progress', priority: 'urgent' }),
  ];
  it.each([
    { status: 'all', priority: 'all', query: '', ids: ['a', 'b', 'c'] },
    { status: 'closed', priority: 'all', query: '', ids: ['b'] },
    { status: 'all', priority: 'urgent', query: '', ids: ['a', 'c'] },
    { status: 'open', priority: 'urgent', query: '', ids: ['a'] },
    { status: 'all', priority: 'all', query: '  crash ', ids: ['a', 'c'] },
    { status: 'closed', priority: 'urgent', query: '', ids: [] },
  ] as const)('keeps $ids for status $status, priority $priority and "$query"', ({ status, priority, query, ids }) => {
    expect(visibleTasks(tasks, status, priority, query).map((x) => x.id)).toEqual(ids);
  });

  it('puts a new task first, refuses a blank title and keeps the tasks but not the filters after a reload', async () => {
    const { useTaskBoardStore, TASKS_KEY } = await import('./store');
    const { actions } = useTaskBoardStore.getState();
    expect(useTaskBoardStore.getState().tickets).toHaveLength(4);
    expect(actions.add({ title: '   ', body: '', status: 'open', priority: 'medium', groupId: 'quenzo-crew' })).toBeNull();
    const made = actions.add({ title: '  Serveur lent  ', body: '', status: 'open', priority: 'high', groupId: 'Garage RL' })!;
    expect(made.title).toBe('Serveur lent');
    expect(made.id).toMatch(/^tick-\d+$/);
    actions.cycle(made.id);
    actions.toggleStatusFilter('closed');
    actions.setFilterPriority('high');
    expect(useTaskBoardStore.getState().tickets[0]).toMatchObject({ id: made.id, status: 'in-progress' });
    expect(Object.keys(JSON.parse(localStorage.getItem(TASKS_KEY)!).state)).toEqual(['tickets']);

    vi.resetModules();
    const again = (await import('./store')).useTaskBoardStore.getState();
    expect(again.tickets[0]).toMatchObject({ id: made.id, title: 'Serveur lent', status: 'in-progress' });
    expect(again.tickets).toHaveLength(5);
    expect([again.filterStatus, again.filterPriority]).toEqual(['all', 'all']);
  });

  it('cycles a card from its badge, and its chip filters and unfilters', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { Tickets } = await import('./Tickets');
    render(<Tickets />);
    const badge = screen.getByTestId('task-tick-1-status');
    expect(badge.textContent).toBe('Ouvert');
    for (const label of ['En cours', 'Fermé', 'Ouvert']) {
      fireEvent.click(screen.getByTestId('task-tick-1-cycle'));
      expect(screen.getByTestId('task-tick-1-status').textContent).toBe(label);
    }
    fireEvent.click(screen.getByTestId('taskboard-filter-in-progress'));
    expect(screen.queryByTestId('task-tick-1')).toBeNull();
    expect(screen.getByTestId('task-tick-3')).toBeTruthy();
    fireEvent.click(screen.getByTestId('taskboard-filter-in-progress'));
    expect(screen.getByTestId('task-tick-1')).toBeTruthy();
    fireEvent.change(screen.getByTestId('taskboard-filter-search'), { target: { value: 'zzz' } });
    expect(screen.getByTestId('taskboard-empty').textContent).toBe('Aucun ticket ne correspond aux filtres.');
    fireEvent.change(screen.getByTestId('taskboard-filter-search'), { target: { value: '' } });
    fireEvent.change(screen.getByTestId('taskboard-add-title'), { target: { value: 'Nouvelle tâche' } });
    fireEvent.click(screen.getByTestId('taskboard-add'));
    expect(screen.getByTestId('taskboard-list').firstElementChild?.textContent).toContain('Nouvelle tâche');
    // What the user wrote keeps its own direction.
    expect(within(screen.getByTestId('taskboard-list').firstElementChild as HTMLElement).getByText('Nouvelle tâche').classList.contains('qzn-user-text')).toBe(true);
  });
});
