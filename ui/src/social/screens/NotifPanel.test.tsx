import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useNotificationsStore } from '../stores/notifications';
import { useToastStore } from '../../shell/stores/toast';
import { dayGroup, inviteStreamerId, NotifPanel, relativeTime } from './NotifPanel';

initI18n();
const t = i18next.t.bind(i18next);

// Local time: Wednesday 16 December 2026, 10:30.
const NOW = new Date(2026, 11, 16, 10, 30).getTime();
const MIN = 60_000;
const DAY = 24 * 60 * MIN;
const sqlUtc = (ms: number) => new Date(ms).toISOString().slice(0, 19).replace('T', ' ');

describe('day groups and relative times', () => {
  it.each([
    ['00:00 today', new Date(2026, 11, 16, 0, 0).getTime(), 'today'],
    ['23:59 yesterday', new Date(2026, 11, 15, 23, 59).getTime(), 'yesterday'],
    ['00:00 yesterday', new Date(2026, 11, 15, 0, 0).getTime(), 'yesterday'],
    ['23:59 the day before', new Date(2026, 11, 14, 23, 59).getTime(), 'earlier'],
  ])('%s is %s', (_name, at, group) => {
    expect(dayGroup(at, NOW)).toBe(group);
  });

  it.each([
    [30 * 1000, 'à l’instant'],
    [5 * MIN, 'il y a 5 min'],
    [3 * 60 * MIN + 59 * MIN, 'il y a 3 h'],
    [6 * DAY + 23 * 60 * MIN, 'il y a 6 j'],
    [8 * DAY, '8 déc.'],
  ])('%i ms ago reads "%s"', (ago, text) => {
    expect(relativeTime(NOW - ago, NOW, t)).toBe(text);
  });

  it.each([
    ['{"streamer_id": 12}', 12],
    ['{"streamer_id": "12"}', 12],
    ['{"streamer_id": "douze"}', null],
    ['{}', null],
    ['pas du json', null],
    [null, null],
  ])('invitation payload %s names streamer %s', (payload, id) => {
    expect(inviteStreamerId(payload)).toBe(id);
  });
});

describe('notifications panel', () => {
  let bridge: BridgeDouble;
  let rows: Record<string, unknown>[];

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
    vi.setSystemTime(NOW);
    bridge = installBridgeDouble();
    rows = [];
    // The back end sends every key; a row here names only those the case needs.
    bridge.handle('notifications_list', () => rows.map((r) => ({ body: null, payload_json: null, read_at: null, created_at: '', ...r })));
    bridge.handle('notifications_mark_read', () => null);
    bridge.handle('bug_report', () => null);
    useAuthStore.setState({ token: 'tok' });
    useNotificationsStore.getState().actions.reset();
    useToastStore.getState().actions.reset();
    useNavigationStore.getState().actions.reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const mount = async () => {
    const view = render(<NotifPanel />);
    await act(async () => undefined);
    return view;
  };

  it('loads at mount and every 30 s, and shows the empty state', async () => {
    await mount();
    expect(bridge.callsOf('notifications_list')).toEqual([{ token: 'tok', limit: 50 }]);
    expect(screen.getByText('Aucune notification')).toBeTruthy();
    expect(screen.getByText('Tout est à jour')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Tout marquer lu' }) as HTMLButtonElement).disabled).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(30_000).then(() => undefined));
    expect(bridge.callsOf('notifications_list')).toHaveLength(2);
    fireEvent.click(screen.getByRole('tab', { name: /Non lu/ }));
    expect(screen.getByText('Aucune notification non lue')).toBeTruthy();
  });

  it('does not load without a session', async () => {
    useAuthStore.setState({ token: null });
    await mount();
    await act(() => vi.advanceTimersByTimeAsync(60_000).then(() => undefined));
    expect(bridge.callsOf('notifications_list')).toHaveLength(0);
  });

  it('groups by day, names unknown kinds "Système" and counts the unread', async () => {
    rows = [
      { id: 1, kind: 'badge', title: 'Nouveau badge', created_at: sqlUtc(NOW - 5 * MIN), read_at: null },
      { id: 2, kind: 'reply', title: 'Réponse tardive', created_at: sqlUtc(new Date(2026, 11, 15, 23, 59).getTime()), read_at: null },
      { id: 3, kind: 'follow', title: 'Vieux follow', created_at: sqlUtc(NOW - 8 * DAY), read_at: sqlUtc(NOW) },
    ];
    await mount();
    expect(screen.getByTestId('notif-unread').textContent).toBe('2 non lues');
    const group = (g: string) => document.querySelector(`[data-group="${g}"]`) as HTMLElement;
    expect(within(group('today')).getByText('Nouveau badge')).toBeTruthy();
    expect(within(group('today')).getByText('Système')).toBeTruthy();
    expect(within(group('yesterday')).getByText('Hier')).toBeTruthy();
    expect(within(group('yesterday')).getByText('Réponse tardive')).toBeTruthy();
    expect(within(group('earlier')).getByText('8 déc.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Tout marquer lu' }));
    expect(bridge.callsOf('notifications_mark_read')).toEqual([{ token: 'tok', ids: [1, 2] }]);
    expect(screen.getByText('Tout est à jour')).toBeTruthy();
  });

  it('pages by 20 and goes back to page 1 when the filter changes', async () => {
    rows = Array.from({ length: 45 }, (_, i) => ({ id: i + 1, kind: 'follow', title: `F${i + 1}`, created_at: sqlUtc(NOW - i * MIN), read_at: i % 2 ? sqlUtc(NOW) : null }));
    await mount();
    expect(screen.getAllByTestId('notification')).toHaveLength(20);
    expect(screen.getAllByTestId('pager')).toHaveLength(2);
    fireEvent.click(screen.getAllByRole('button', { name: '3' })[0]);
    expect(screen.getAllByTestId('notification')).toHaveLength(5);
    fireEvent.click(screen.getByRole('tab', { name: /Non lu/ }));
    expect(screen.getAllByTestId('notification')).toHaveLength(20);
    expect(screen.getAllByRole('button', { name: '1' })[0].getAttribute('aria-current')).toBe('page');
    fireEvent.change(screen.getAllByRole('combobox')[0], { target: { value: '50' } });
    expect(screen.getAllByTestId('notification')).toHaveLength(23);
    expect(screen.getAllByTestId('pager')).toHaveLength(1);
  });

  it.each([
    ['accepting', 'Accepter', true, 'Modération acceptée'],
    ['refusing', 'Refuser', false, 'Invitation refusée'],
  ])('answers a moderator invitation by %s', async (_name, button, accept, toast) => {
    rows = [{ id: 5, kind: 'moderator_invite', title: 'Invitation', payload_json: '{"streamer_id": 77}', read_at: null }];
    bridge.handle('stream_mod_respond', () => null);
    await mount();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: button })));
    expect(bridge.callsOf('stream_mod_respond')).toEqual([{ token: 'tok', streamerId: 77, accept }]);
    expect(bridge.callsOf('notifications_mark_read')).toEqual([{ token: 'tok', ids: [5] }]);
    expect(useNotificationsStore.getState().items).toEqual([]);
    expect(useToastStore.getState().toasts.map((x) => x.title)).toEqual([toast]);
  });

  it('keeps the invitation and shows the reason when answering fails', async () => {
    rows = [{ id: 5, kind: 'moderator_invite', title: 'Invitation', payload_json: '{"streamer_id": 77}', read_at: null }];
    bridge.fail('stream_mod_respond', 'Invitation introuvable.');
    await mount();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Accepter' })));
    expect(useNotificationsStore.getState().items).toHaveLength(1);
    expect(useToastStore.getState().toasts.map((x) => [x.title, x.description])).toEqual([['Action impossible', 'Invitation introuvable.']]);
  });

  it('opens the calendar from an event reminder and marks it read', async () => {
    rows = [{ id: 6, kind: 'event_reminder', title: 'Rappel', read_at: null }];
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Calendrier' }));
    expect(useNavigationStore.getState().mainView).toBe('calendar');
    expect(useNotificationsStore.getState().items[0].read).toBe(true);
  });
});
