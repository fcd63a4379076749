import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { useStreamAlertsStore } from '../../streaming';
import { useGemsWalletStore } from './store';
import { ledgerEntry } from './testing';
import { WalletButton } from './WalletDialog';

initI18n();

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const flush = () => act(async () => undefined);

describe('wallet dialog', () => {
  let bridge: BridgeDouble;
  let serverBalance: number;
  beforeEach(() => {
    bridge = installBridgeDouble();
    bridge.handle('bug_report', () => null);
    serverBalance = 120;
    bridge.handle('gems_get', () => ({ balance: serverBalance, ledger: [ledgerEntry({ id: 3, delta: 120, reason: 'daily_grant', ref_id: null, balance_after: serverBalance, created_at: '2026-12-19T08:00:00Z' })] }));
    useAuthStore.setState({ token: 'tok', user: { id: '12', displayName: 'A', nickname: 'A' } });
    useToastStore.getState().actions.reset();
    useGemsWalletStore.getState().actions.reset();
    useStreamAlertsStore.setState({ queue: [], current: null, enabled: true });
  });
  afterEach(() => {
    cleanup();
    useStreamAlertsStore.getState().actions.clear();
  });

  it('loads the server balance, tips locally and says no gem was sent, and the next load brings the balance back', async () => {
    render(<WalletButton />);
    await flush();
    expect(screen.getByTestId('wallet-count').textContent).toBe('120');
    fireEvent.click(screen.getByTestId('wallet-open'));
    await flush();
    expect(screen.getByText('Wallet · gems communautaires')).toBeTruthy();
    expect(screen.getByTestId('wallet-balance').textContent).toContain('120');
    expect((screen.getByTestId('wallet-preset-500') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getAllByTestId('wallet-tx').map((r) => r.textContent)).toEqual([expect.stringContaining('+120Bonus quotidien')]);

    fireEvent.click(screen.getByTestId('wallet-send'));
    expect(toasts().at(-1)).toEqual(['Tip impossible', 'Vérifie le destinataire.']);
    fireEvent.change(screen.getByTestId('wallet-recipient'), { target: { value: ' kaibo ' } });
    fireEvent.change(screen.getByTestId('wallet-amount'), { target: { value: '121' } });
    expect(screen.getByTestId('wallet-after').textContent).toBe('Solde insuffisant (120 dispo)');
    fireEvent.click(screen.getByTestId('wallet-preset-100'));
    expect(screen.getByTestId('wallet-after').textContent).toBe('Après envoi : 20 gems');
    fireEvent.click(screen.getByTestId('wallet-send'));
    expect(toasts().at(-1)).toEqual(['100 💎 envoyés', "À kaibo · Tip local : aucun gem n'a été envoyé."]);
    expect(screen.getByTestId('wallet-balance').textContent).toContain('20');
    expect(useStreamAlertsStore.getState().current?.payload).toEqual({ user: 'toi', amount: 100, message: 'Tip à kaibo' });
    expect(screen.getAllByTestId('wallet-tx')[0]!.textContent).toContain('−100Tip envoyé · kaibo');

    fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    fireEvent.click(screen.getByTestId('wallet-open'));
    await flush();
    expect(screen.getByTestId('wallet-balance').textContent).toContain('120');
  });
});
