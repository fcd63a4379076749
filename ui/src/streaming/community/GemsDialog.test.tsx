import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { CommandFailure } from '../../shell/bridge';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { useGemsWalletStore } from '../../market';
import { gemAmountError, GemsDialog, parseGemAmount } from './GemsDialog';

initI18n();

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const flush = () => act(async () => undefined);

describe('gem amounts', () => {
  it.each([
    ['0', 50, 'Montant invalide (1–100 000).'],
    ['100001', 200_000, 'Montant invalide (1–100 000).'],
    ['12.5', 50, 'Montant invalide (1–100 000).'],
    ['abc', 50, 'Montant invalide (1–100 000).'],
    ['-3', 50, 'Montant invalide (1–100 000).'],
    ['100000', 100_000, null],
    ['1', 1, null],
    ['50', 50, null],
    ['51', 50, 'Solde insuffisant. Il te manque 1 gems.'],
    ['500', 25, 'Solde insuffisant. Il te manque 475 gems.'],
  ])('"%s" with %i gems: %s', (text, balance, error) => {
    expect(gemAmountError(parseGemAmount(text), balance)).toBe(error);
  });
});

describe('gems dialog', () => {
  let bridge: BridgeDouble;
  let balance: number;
  let onClose: () => void;
  beforeEach(() => {
    bridge = installBridgeDouble();
    bridge.handle('bug_report', () => null);
    balance = 300;
    bridge.handle('gems_get', () => ({ balance, ledger: [] }));
    useAuthStore.setState({ token: 'tok' });
    useToastStore.getState().actions.reset();
    useGemsWalletStore.getState().actions.reset();
    onClose = vi.fn();
  });
  afterEach(cleanup);

  const amount = () => screen.getByTestId('gems-amount') as HTMLInputElement;
  const send = () => screen.getByTestId('gems-send') as HTMLButtonElement;

  it('checks the amount against the server balance and tips with a fresh client id per attempt', async () => {
    let attempt = 0;
    bridge.handle('gems_tip_streamer', () => {
      attempt += 1;
      if (attempt === 1) throw new CommandFailure('Tip refusé pour le moment.');
      balance = 275;
      return { from_balance: 275, to_balance: 25, to_pseudo: 'Nyx', amount: 25 };
    });
    render(<GemsDialog mode="tip" streamerUserId="12" targetName="nyx" streamId="s-12" onClose={onClose} />);
    await flush();
    expect(screen.getByTestId('gems-balance').textContent).toBe('Solde : 300 gems');
    expect(amount().value).toBe('25');
    fireEvent.change(amount(), { target: { value: '301' } });
    expect(screen.getByText('Solde insuffisant. Il te manque 1 gems.')).toBeTruthy();
    expect(send().disabled).toBe(true);
    fireEvent.change(amount(), { target: { value: '0' } });
    expect(screen.getByText('Montant invalide (1–100 000).')).toBeTruthy();
    fireEvent.click(screen.getByTestId('gems-preset-25'));
    fireEvent.change(screen.getByTestId('gems-note'), { target: { value: '  GG  ' } });
    fireEvent.click(send());
    await flush();
    expect(toasts().at(-1)).toEqual(['Tip impossible', 'Tip refusé pour le moment.']);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(send());
    await flush();
    const calls = bridge.callsOf('gems_tip_streamer');
    expect(calls).toHaveLength(2);
    expect(calls[1]).toMatchObject({ token: 'tok', streamerUserId: 12, streamId: 's-12', amount: 25, message: 'GG' });
    const ids = calls.map((c) => String(c?.clientLocalId));
    expect(new Set(ids).size).toBe(2);
    expect(ids.every((id) => id.length > 0 && id.length <= 40)).toBe(true);
    expect(toasts().at(-1)).toEqual(['+25 gems à Nyx', 'Nouveau solde : 275']);
    // The wallet is read again after the tip.
    expect(bridge.callsOf('gems_get')).toHaveLength(2);
    expect(useGemsWalletStore.getState().balance).toBe(275);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('awards a viewer with the note and says who may award', async () => {
    bridge.handle('gems_award_viewer', () => ({ from_balance: 200, to_balance: 100, to_pseudo: 'kaibo', amount: 100 }));
    render(<GemsDialog mode="award" streamerUserId={12} targetUserId={33} targetName="kaibo" streamId="s-12" onClose={onClose} />);
    await flush();
    expect(screen.getByText('Réservé au streamer et aux modérateurs actifs. Limite 30 awards/heure.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('gems-preset-100'));
    fireEvent.click(send());
    await flush();
    expect(bridge.callsOf('gems_award_viewer')[0]).toMatchObject({ streamerUserId: 12, targetUserId: 33, streamId: 's-12', amount: 100, note: null });
    expect(toasts().at(-1)).toEqual(['+100 gems offerts à kaibo', 'Nouveau solde : 200']);
  });

  it('names an award failure', async () => {
    bridge.fail('gems_award_viewer', 'Limite atteinte : 30 awards / heure.');
    render(<GemsDialog mode="award" streamerUserId={12} targetUserId={33} targetName="kaibo" streamId="s-12" onClose={onClose} />);
    await flush();
    fireEvent.click(send());
    await flush();
    expect(toasts().at(-1)).toEqual(['Award impossible', 'Limite atteinte : 30 awards / heure.']);
  });
});
