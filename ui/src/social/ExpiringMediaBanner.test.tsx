import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../shell/bridge/double';
import { initI18n } from '../shell/i18n';
import { useAuthStore } from '../shell/stores/auth';
import { useToastStore } from '../shell/stores/toast';
import { daysLeft, expirySummary, ExpiringMediaBanner } from './ExpiringMediaBanner';
import { expiringMedia } from './testing';

initI18n();
const NOW = Date.UTC(2026, 11, 16, 12, 0, 0);
const DAY = 86_400_000;

describe('expiry maths', () => {
  it.each([
    ['in 2.5 days', NOW + 2.5 * DAY, 3],
    ['in exactly 1 day', NOW + DAY, 1],
    ['in one minute', NOW + 60_000, 1],
    ['already past', NOW - 3 * DAY, 0],
    ['as a back-end date', '2026-12-18 12:00:00', 2],
  ])('grace ending %s leaves %i day(s)', (_name, grace, days) => {
    expect(daysLeft(grace, NOW)).toBe(days);
  });

  it('takes the shortest delay among expired items, else counts the soon ones', () => {
    const m = (expired: boolean, days: number) => ({ kind: 'vod', id: 1, expired, grace_until: NOW + days * DAY });
    expect(expirySummary([m(true, 5), m(false, 1), m(true, 2)], NOW)).toEqual({ expired: 2, days: 2 });
    expect(expirySummary([m(false, 5), m(false, 9)], NOW)).toEqual({ soon: 2 });
  });
});

describe('expiring media banner', () => {
  let bridge: BridgeDouble;
  let list: unknown[];
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
    vi.setSystemTime(NOW);
    bridge = installBridgeDouble();
    list = [];
    bridge.handle('media_expiring_list', () => list);
    bridge.handle('bug_report', () => null);
    useAuthStore.setState({ token: 'tok' });
    useToastStore.getState().actions.reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const mount = async () => {
    render(<ExpiringMediaBanner />);
    await act(async () => undefined);
  };
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms).then(() => undefined));

  it('stays hidden with nothing expiring, and polls every 5 minutes', async () => {
    await mount();
    expect(screen.queryByTestId('expiring-media-banner')).toBeNull();
    expect(bridge.callsOf('media_expiring_list')).toEqual([{ token: 'tok' }]);
    await tick(300_000);
    expect(bridge.callsOf('media_expiring_list')).toHaveLength(2);
  });

  it('keeps the previous list when a reload fails', async () => {
    list = [expiringMedia({ kind: 'clip', id: 4, expired: false, grace_until: '2026-12-20 00:00:00' })];
    await mount();
    expect(screen.getByText('1 média(s) expirent bientôt')).toBeTruthy();
    bridge.fail('media_expiring_list', 'Serveur média injoignable.');
    await tick(300_000);
    expect(screen.getByText('1 média(s) expirent bientôt')).toBeTruthy();
  });

  it.each([
    ['one failure', [false, true, false], 'danger', 'Renouvellement partiel', '2 renouvelé(s), 1 échec(s).'],
    ['no failure', [false, false, false], 'success', 'Médias renouvelés', "3 média(s) prolongé(s) d'un mois."],
  ])('renews every item in turn with %s', async (_name, failures, variant, title, description) => {
    list = [
      expiringMedia({ kind: 'vod', id: 1, expired: true, grace_until: new Date(NOW + 4 * DAY).toISOString() }),
      expiringMedia({ kind: 'clip', id: 2, expired: true, grace_until: new Date(NOW + 2 * DAY).toISOString() }),
      expiringMedia({ kind: 'vod', id: 3, expired: false, grace_until: new Date(NOW + 9 * DAY).toISOString() }),
    ];
    let inFlight = 0;
    let most = 0;
    bridge.handle('media_renew', async (a) => {
      most = Math.max(most, ++inFlight);
      await Promise.resolve();
      inFlight--;
      if (failures[Number(a!.id) - 1]) throw new Error('Quota dépassé.');
      return 'Média renouvelé pour 1 mois.';
    });
    await mount();
    expect(screen.getByText('2 média(s) expiré(s) — 2 j pour renouveler')).toBeTruthy();
    expect(screen.getByText('Sans renouvellement, tes VOD et clips seront supprimés du serveur.')).toBeTruthy();
    list = [];
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Renouveler tout' })));
    await act(async () => undefined);
    expect(bridge.callsOf('media_renew')).toEqual([
      { token: 'tok', kind: 'vod', id: 1 },
      { token: 'tok', kind: 'clip', id: 2 },
      { token: 'tok', kind: 'vod', id: 3 },
    ]);
    expect(most).toBe(1);
    expect(useToastStore.getState().toasts.map((x) => [x.variant, x.title, x.description])).toEqual([[variant, title, description]]);
    expect(bridge.callsOf('media_expiring_list')).toHaveLength(2);
    expect(screen.queryByTestId('expiring-media-banner')).toBeNull();
  });
});
