import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../shell/bridge';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { ActiveQuests } from './ActiveQuests';
import { useQuestSlotsStore } from './store';

let b: BridgeDouble;
beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  b = installBridgeDouble();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'A', nickname: 'A' } });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

// Lock times as the back end writes them (UTC, seconds), some minutes before now.
const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString().slice(0, 19).replace('T', ' ');
const held = (uid: string, lockedMinutesAgo: number, over: Record<string, unknown> = {}) => ({
  uid, scope: 'city', city: 'Lyon', country: 'France', templateId: 'firstpost', kind: 'social', title: `Quête ${uid}`, durationHours: 24,
  progressStep: 1, progressTotal: 3, lockedByUserId: 7, lockedAt: minutesAgo(lockedMinutesAgo), ...over,
});

describe('active quests list', () => {
  it('lists open held slots newest first with progress and time left, and gives one up', async () => {
    let rows = [held('old', 25 * 60), held('recent', 23 * 60), held('done', 10, { completedAt: minutesAgo(1) })];
    b.handle('quest_slots_my_active', () => rows);
    b.handle('quest_slots_release', (a) => {
      rows = rows.filter((r) => r.uid !== a?.uid);
      return {};
    });
    render(<ActiveQuests />);
    await waitFor(() => expect(screen.getAllByTestId('active-quest')).toHaveLength(2));
    const items = screen.getAllByTestId('active-quest');
    expect(items.map((i) => i.getAttribute('data-uid'))).toEqual(['recent', 'old']);
    expect(items.map((i) => i.querySelector('[data-testid="quest-left"]')?.textContent)).toEqual(['60 min', 'expirée']);
    expect(screen.getAllByRole('progressbar')[0].getAttribute('aria-label')).toBe('Progression 33%');
    fireEvent.click(screen.getAllByRole('button', { name: 'Abandonner la quête' })[1]);
    await waitFor(() => expect(screen.getAllByTestId('active-quest')).toHaveLength(1));
    expect(b.callsOf('quest_slots_release')).toEqual([{ token: 'tok', uid: 'old' }]);
  });

  it('shows nothing signed out', () => {
    useAuthStore.setState({ token: null });
    useQuestSlotsStore.setState({ myActive: [] });
    render(<ActiveQuests />);
    expect(screen.queryByTestId('active-quests')).toBeNull();
  });
});
