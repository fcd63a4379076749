import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { inLanguage } from '../../shell/i18n/testing';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { DonationDialog, donationCents, euros, SubscribeDialog, useCreatorReady } from './PaymentDialogs';

initI18n();

const toasts = () => useToastStore.getState().toasts.map((t) => t.title);
const flush = () => act(async () => undefined);

describe('donation amounts', () => {
  it.each([
    ['5', 500],
    ['1', 100],
    ['5000', 500_000],
    ['2,50', 250],
    ['0.99', null],
    ['5000.01', null],
    ['0', null],
    ['abc', null],
    ['1.234', null],
  ])('"%s" is %s cents', (text, cents) => expect(donationCents(text)).toBe(cents));

  it('shows euros the French way', () => expect(euros(599).replace(/\s/g, ' ')).toBe('5,99 €'));

  it.each([
    ['en', '€5.99'],
    ['de', '5,99 €'],
    ['ja', '€5.99'],
  ])('shows euros the %s way in that language', (language, want) => inLanguage(language, () => expect(euros(599).replace(/\s/g, ' ')).toBe(want)));
});

describe('payment dialogs without a payment service', () => {
  beforeEach(() => {
    installBridgeDouble().handle('bug_report', () => null);
    useAuthStore.setState({ token: 'tok' });
    useToastStore.getState().actions.reset();
  });
  afterEach(cleanup);

  it('the creator is never ready', async () => {
    const { result } = renderHook(() => useCreatorReady(12));
    await flush();
    expect(result.current).toBe(false);
  });

  it('refuses a bad donation and names the failures', async () => {
    render(<DonationDialog streamerUserId={12} streamerName="A" onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('donation-amount'), { target: { value: '6000' } });
    expect(screen.getByText('Montant invalide (1 € min, 5000 € max).')).toBeTruthy();
    expect((screen.getByTestId('donation-send') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('donation-amount'), { target: { value: '10' } });
    fireEvent.click(screen.getByTestId('donation-send'));
    await flush();
    expect(toasts()).toEqual(['Don impossible']);
    cleanup();
    render(<SubscribeDialog streamerUserId={12} streamerName="A" onClose={() => undefined} />);
    expect(screen.getByTestId('subscribe-dialog').textContent).toContain('Abonnement');
    fireEvent.click(screen.getByTestId('subscribe-tier-1'));
    await flush();
    expect(toasts()).toEqual(['Don impossible', 'Abonnement impossible']);
  });
});
