import { beforeEach, describe, expect, it } from 'vitest';
import type { NotificationEntry } from '../../generated/social.records';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { useAuthStore } from '../../shell/stores/auth';
import { notificationFromRow, serverIds, useNotificationsStore, type NotificationItem } from './notifications';

const item = (id: string, read = false): NotificationItem => ({
  id, kind: 'mention', title: `n ${id}`, body: null, actorName: null, actorAvatarUrl: null, createdAt: 0, read, href: null, payloadJson: null,
});

let bridge: BridgeDouble;
beforeEach(() => {
  bridge = installBridgeDouble();
  bridge.handle('notifications_mark_read', () => null);
  useAuthStore.setState({ token: 'tok' });
  useNotificationsStore.getState().actions.reset();
});

const store = () => useNotificationsStore.getState();

describe('server rows', () => {
  const NOW = Date.UTC(2026, 11, 16, 12, 0, 0);
  // An entry as the back end lists it; an empty date reads as now.
  const entry = (o: Partial<NotificationEntry>): NotificationEntry => ({ id: 0, kind: '', title: '', body: null, payload_json: null, read_at: null, created_at: '', ...o });
  it.each([
    ['a known kind keeps it', entry({ id: 7, kind: 'follow', title: 'T', created_at: '2026-12-16 10:00:00', read_at: null }), { id: '7', kind: 'follow', read: false, createdAt: Date.UTC(2026, 11, 16, 10) }],
    ['an unknown kind becomes system', entry({ id: 8, kind: 'badge', title: 'T' }), { kind: 'system', createdAt: NOW }],
    ['a read date marks it read', entry({ id: 9, kind: 'gems', read_at: '2026-12-16 11:00:00' }), { read: true }],
    ['payload and body are kept as text', entry({ id: 10, kind: 'moderator_invite', body: 'b', payload_json: '{"streamer_id":3}' }), { body: 'b', payloadJson: '{"streamer_id":3}', actorName: null, href: null }],
  ])('%s', (_name, row, expected) => {
    expect(notificationFromRow(row, NOW)).toMatchObject(expected);
  });

  it.each([
    [['1', '42'], [1, 42]],
    [['n-1', '0', '-3', '2.5', ' 4', '99999999999999999999'], []],
  ])('sends %j as %j', (ids, sent) => {
    expect(serverIds(ids)).toEqual(sent);
  });
});

describe('read marks', () => {
  it('marks a local id read without telling the back end', () => {
    store().actions.add(item('n-1'));
    store().actions.markRead('n-1');
    expect(store().items[0].read).toBe(true);
    expect(bridge.callsOf('notifications_mark_read')).toHaveLength(0);
  });

  it('sends a server id when marking it read', () => {
    store().actions.add(item('42'));
    store().actions.markRead('42');
    expect(bridge.callsOf('notifications_mark_read')).toEqual([{ token: 'tok', ids: [42] }]);
  });

  it('marks all read and sends only the previously unread server ids', () => {
    for (const n of [item('1'), item('2', true), item('demo-3'), item('4')]) store().actions.add(n);
    store().actions.markAllRead();
    expect(store().items.every((n) => n.read)).toBe(true);
    expect(bridge.callsOf('notifications_mark_read')).toEqual([{ token: 'tok', ids: [4, 1] }]);
  });

  it('sends nothing without a session, and a refusal changes nothing locally', async () => {
    useAuthStore.setState({ token: null });
    store().actions.add(item('5'));
    store().actions.markRead('5');
    expect(bridge.callsOf('notifications_mark_read')).toHaveLength(0);
    useAuthStore.setState({ token: 'tok' });
    bridge.fail('notifications_mark_read', 'Base indisponible.');
    store().actions.add(item('6'));
    store().actions.markRead('6');
    await Promise.resolve();
    expect(store().items.find((n) => n.id === '6')?.read).toBe(true);
  });

  it('keeps mark unread and dismiss local', () => {
    store().actions.add(item('7', true));
    store().actions.markUnread('7');
    expect(store().items[0].read).toBe(false);
    store().actions.dismiss('7');
    expect(store().items).toEqual([]);
    expect(bridge.calls.filter((c) => c.cmd !== 'notifications_mark_read')).toEqual([]);
  });
});

describe('loading', () => {
  it('replaces the items with the converted list', async () => {
    store().actions.add(item('old'));
    bridge.handle('notifications_list', () => [{ id: 1, kind: 'reply', title: 'R', created_at: '2026-12-16 10:00:00', read_at: null }]);
    await store().actions.hydrateFromBackend();
    expect(store().items.map((n) => [n.id, n.kind])).toEqual([['1', 'reply']]);
    expect(bridge.callsOf('notifications_list')).toEqual([{ token: 'tok', limit: 50 }]);
  });

  it('gives an empty list when the back end fails', async () => {
    store().actions.add(item('old'));
    bridge.fail('notifications_list', 'Erreur base de données : x');
    await store().actions.hydrateFromBackend();
    expect(store().items).toEqual([]);
  });

  it('drops a list that arrives after the account changed', async () => {
    let answer!: (v: unknown) => void;
    bridge.handle('notifications_list', () => new Promise((r) => (answer = r)));
    const pending = store().actions.hydrateFromBackend();
    useAuthStore.setState({ token: 'other' });
    answer([{ id: 1, kind: 'reply', title: 'R' }]);
    await pending;
    expect(store().items).toEqual([]);
  });

  it('seeds ten demonstration items with the two calendar events', () => {
    store().actions.seedDemo();
    expect(store().items).toHaveLength(10);
    expect(store().items.filter((n) => n.eventId).map((n) => [n.kind, n.eventId])).toEqual([['event_reminder', 'evt-3'], ['event_rsvp_other', 'evt-1']]);
  });
});
