import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePermissionsStore } from '../../accounts';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useToastStore } from '../../shell/stores/toast';
import { useGemsWalletStore } from '../../market';
import { AlertEditor, clampEmoji, soundTooLong } from './AlertEditor';
import { AlertsMenu } from './AlertsMenu';
import { AlertStageOverlay } from './AlertStageOverlay';
import { useStreamAlertsStore } from './store';

initI18n();

const alerts = () => useStreamAlertsStore.getState();
const wallet = () => useGemsWalletStore.getState();

beforeEach(() => {
  installBridgeDouble().handle('bug_report', () => null);
  useStreamAlertsStore.setState({ queue: [], current: null, enabled: true, overrides: {} });
  useToastStore.getState().actions.reset();
  useGemsWalletStore.setState({ balance: 300, transactions: [] });
});
afterEach(() => {
  cleanup();
  alerts().actions.clear();
});

describe('alerts menu', () => {
  it('simulates each kind, counts and empties the queue, and switches the overlay', () => {
    usePermissionsStore.setState({ tier: 'normal' });
    render(<AlertsMenu />);
    fireEvent.click(screen.getByTestId('alerts-menu'));
    expect(screen.queryByTestId('alerts-edit')).toBeNull();
    fireEvent.click(screen.getByTestId('alerts-simulate-sub'));
    fireEvent.click(screen.getByTestId('alerts-simulate-raid'));
    fireEvent.click(screen.getByTestId('alerts-simulate-tip'));
    fireEvent.click(screen.getByTestId('alerts-random'));
    const [sub, raid, tip] = [alerts().current!, ...alerts().queue];
    expect(sub.payload.amount).toBeGreaterThanOrEqual(1);
    expect(sub.payload.amount).toBeLessThanOrEqual(12);
    expect(raid.payload.amount).toBeGreaterThanOrEqual(20);
    expect(raid.payload.amount).toBeLessThanOrEqual(219);
    expect(tip.payload).toMatchObject({ message: 'GG la stream !' });
    expect(screen.getByTestId('alerts-clear').textContent).toBe('Vider la file (3)');
    fireEvent.click(screen.getByTestId('alerts-clear'));
    expect([alerts().current, alerts().queue]).toEqual([null, []]);
    fireEvent.click(screen.getByTestId('alerts-enabled'));
    expect(alerts().enabled).toBe(false);
  });

  it('offers the editor from the official tier', () => {
    usePermissionsStore.setState({ tier: 'official' });
    render(<AlertsMenu />);
    fireEvent.click(screen.getByTestId('alerts-menu'));
    fireEvent.click(screen.getByTestId('alerts-edit'));
    expect(screen.getByTestId('alert-editor')).toBeTruthy();
  });
});

describe('alert editor', () => {
  it('charges 250 gems once for the first change of a kind, then changes are free, and resets', () => {
    render(<AlertEditor onClose={() => undefined} />);
    expect(screen.getByTestId('alert-editor-cost').textContent).toBe('Le premier changement de ce type coûte 250 gems.');
    fireEvent.change(screen.getByTestId('alert-editor-title'), { target: { value: 'Merci ' } });
    fireEvent.click(screen.getByTestId('alert-token-user'));
    fireEvent.change(screen.getByTestId('alert-editor-emoji'), { target: { value: '🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥' } });
    expect(wallet().balance).toBe(50);
    expect(wallet().transactions.map((t) => [t.kind, t.amount, t.note])).toEqual([['spend', 250, 'alert:follow']]);
    expect(alerts().overrides.follow).toEqual({ title: 'Merci {user}', emoji: '🔥🔥🔥🔥🔥🔥🔥🔥' });
    expect(screen.getByTestId('alert-editor-preview').textContent).toContain('Merci kaibo');
    // Emptied and typed again while the editor is open: not charged twice.
    fireEvent.change(screen.getByTestId('alert-editor-emoji'), { target: { value: '' } });
    fireEvent.change(screen.getByTestId('alert-editor-title'), { target: { value: '' } });
    expect(alerts().overrides).toEqual({});
    fireEvent.change(screen.getByTestId('alert-editor-title'), { target: { value: 'Re' } });
    expect(wallet().balance).toBe(50);
    fireEvent.click(screen.getByTestId('alert-editor-reset'));
    expect(alerts().overrides).toEqual({});
    expect(wallet().balance).toBe(50);
    // After a reset the next customisation is a first one again.
    useGemsWalletStore.setState({ balance: 260 });
    fireEvent.change(screen.getByTestId('alert-editor-title'), { target: { value: 'X' } });
    expect(wallet().balance).toBe(10);
  });

  it('locks a kind not yet customised when the balance is short, and keeps a customised one open', () => {
    useGemsWalletStore.setState({ balance: 100 });
    useStreamAlertsStore.setState({ overrides: { tip: { accent: '#ff0000' } } });
    render(<AlertEditor onClose={() => undefined} initialKind="raid" />);
    expect(screen.getByTestId('alert-editor-cost').textContent).toBe('Solde insuffisant : personnaliser cette alerte coûte 250 gems (tu as 100).');
    expect(screen.getByTestId('alert-editor-title').matches(':disabled')).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: 'Tip communautaire' }));
    expect(screen.getByTestId('alert-editor-title').matches(':disabled')).toBe(false);
    expect(screen.getByTestId('alert-token-message')).toBeTruthy();
    fireEvent.change(screen.getByTestId('alert-editor-subtitle'), { target: { value: '{message} !' } });
    expect(alerts().overrides.tip).toEqual({ accent: '#ff0000', subtitle: '{message} !' });
    expect(wallet().balance).toBe(100);
  });

  it.each([
    [5.4, false],
    [5.5, false],
    [5.6, true],
    [Number.NaN, true],
  ])('a %s-second sound is refused: %s', (seconds, refused) => expect(soundTooLong(seconds)).toBe(refused));

  it('keeps eight characters of an emoji field', () => expect(clampEmoji('abcdefghij')).toBe('abcdefgh'));
});

describe('alert over the stage', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows the alert on show, starts leaving 280 ms before its end, and is gone after', () => {
    render(<AlertStageOverlay />);
    expect(screen.queryByTestId('alert-stage-card')).toBeNull();
    act(() => void alerts().actions.push('raid', { user: 'zen', amount: 40 }, 1000));
    const card = screen.getByTestId('alert-stage-card');
    expect(card.textContent).toContain('Raid de zen !');
    expect(card.className).not.toContain('leaving');
    act(() => void vi.advanceTimersByTime(720));
    expect(screen.getByTestId('alert-stage-card').className).toContain('leaving');
    act(() => void vi.advanceTimersByTime(280));
    expect(screen.queryByTestId('alert-stage-card')).toBeNull();
  });

  it('shows nothing while alerts are off', () => {
    render(<AlertStageOverlay />);
    act(() => {
      alerts().actions.push('follow', { user: 'a' });
      alerts().actions.setEnabled(false);
    });
    expect(screen.queryByTestId('alert-stage-card')).toBeNull();
  });
});
