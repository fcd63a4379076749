import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { switchAccount } from '../../shell/stores/accountScope';
import { defaultTipAmount, STARTER_BONUS, txFromLedger, useGemsWalletStore, walletActions } from './store';
import { ledgerEntry } from './testing';

const wallet = () => useGemsWalletStore.getState();

describe('gems wallet', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    localStorage.clear();
    bridge = installBridgeDouble();
    switchAccount('41');
    walletActions().reset();
  });
  afterEach(() => switchAccount(null));

  it('credits the starter bonus on the first start only, across restarts', () => {
    walletActions().initOnAppStart();
    walletActions().initOnAppStart();
    // The next launch reads the stored wallet back.
    switchAccount(null);
    switchAccount('41');
    walletActions().initOnAppStart();
    expect(wallet().balance).toBe(STARTER_BONUS);
    expect(wallet().transactions.map((t) => [t.kind, t.amount, t.note])).toEqual([['starter', 1000, 'Bonus de bienvenue']]);
    expect(wallet().createdAt).not.toBeNull();
  });

  it.each([
    ['above the balance', 1001],
    ['zero', 0],
    ['negative', -5],
    ['not finite', Number.NaN],
  ])('refuses to spend or tip an amount %s and changes nothing', (_name, amount) => {
    walletActions().initOnAppStart();
    const before = wallet().transactions;
    expect(walletActions().spend(amount, 'x')).toBeNull();
    expect(walletActions().sendTip('kaibo', amount, null)).toBeNull();
    expect(wallet().balance).toBe(1000);
    expect(wallet().transactions).toBe(before);
  });

  it('tips locally to the trimmed recipient, or "streamer", and refunds a tip once', () => {
    walletActions().initOnAppStart();
    const tip = walletActions().sendTip('  kaibo ', 25, ' gg ')!;
    expect(tip).toMatchObject({ kind: 'tip_out', amount: 25, counterparty: 'kaibo', note: 'gg' });
    expect(walletActions().sendTip('   ', 5)?.counterparty).toBe('streamer');
    expect(walletActions().spend(1000 - 30, 'alert:sub')?.kind).toBe('spend');
    expect(wallet().balance).toBe(0);
    const refund = walletActions().refundTip(tip.id)!;
    expect(refund).toMatchObject({ kind: 'refund', amount: 25, note: `Remboursement tx ${tip.id}` });
    expect(walletActions().refundTip(tip.id)).toBeNull();
    expect(walletActions().refundTip(wallet().transactions.find((t) => t.kind === 'spend')!.id)).toBeNull();
    expect(wallet().balance).toBe(25);
  });

  it.each([
    ['daily', 10, 'daily'],
    ['daily_bonus', 10, 'daily'],
    ['daily_grant', 10, 'daily'],
    ['tip_out', -25, 'tip_out'],
    ['tip_out:stream-9', -25, 'tip_out'],
    ['tip_in', 25, 'tip_in'],
    ['refund', 5, 'refund'],
    ['refund_x', 5, 'starter'],
    ['award_in', 40, 'starter'],
    ['award_out', -40, 'spend'],
    ['quest', 100, 'starter'],
  ])('ledger reason %s (delta %i) reads as %s', (reason, delta, kind) => {
    const tx = txFromLedger({ id: 7, delta, reason, ref_id: 'ref-1', created_at: '2026-12-19T10:00:00Z' });
    expect(tx).toEqual({ id: 'db-7', kind, amount: Math.abs(delta), ts: Date.parse('2026-12-19T10:00:00Z'), counterparty: 'ref-1', note: reason });
  });

  it('a ledger row without a time is dated now', () => {
    expect(txFromLedger({ id: 1, delta: 3, reason: 'daily', ref_id: null, created_at: null }, 1234).ts).toBe(1234);
  });

  it('hydrates from the server ledger, and an unreachable server keeps the wallet', async () => {
    walletActions().initOnAppStart();
    walletActions().sendTip('kaibo', 100);
    bridge.handle('gems_get', () => ({ balance: 340, ledger: [ledgerEntry({ id: 9, delta: -25, reason: 'tip_out', ref_id: 'stream-1', balance_after: 340, created_at: '2026-12-19 09:00:00' })] }));
    await walletActions().hydrateFromBackend('tok');
    expect(bridge.callsOf('gems_get')).toEqual([{ token: 'tok', limit: 50 }]);
    expect(wallet().balance).toBe(340);
    expect(wallet().transactions.map((t) => t.id)).toEqual(['db-9']);
    bridge.fail('gems_get', 'Réseau injoignable');
    await walletActions().hydrateFromBackend('tok');
    expect(wallet().balance).toBe(340);
    await walletActions().hydrateFromBackend(null);
    expect(bridge.callsOf('gems_get')).toHaveLength(2);
  });

  it("drops an answer that arrives after the account changed", async () => {
    let answer: (v: unknown) => void = () => undefined;
    bridge.handle('gems_get', () => new Promise((resolve) => (answer = resolve)));
    const pending = walletActions().hydrateFromBackend('tok');
    switchAccount('42');
    answer({ balance: 999, ledger: [] });
    await pending;
    expect(wallet().balance).toBe(0);
  });
});

describe('the amount a tip form starts with', () => {
  it.each([
    [1000, 25],
    [25, 25],
    [24, 5],
    [5, 5],
    [3, 3],
    [0, null],
    [-2, null],
    [Number.NaN, null],
  ])('for a balance of %s is %s, never above the balance', (balance, expected) => {
    expect(defaultTipAmount(balance, [5, 25, 100, 500])).toBe(expected);
  });
});
