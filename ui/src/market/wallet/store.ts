// The gems wallet: the user's balance of gems (internal tokens with no money
// value) and the recent transactions. The server ledger is the truth; the
// wallet also moves locally (the starter bonus, the wallet dialog's tips, the
// studio's spending), and the next load from the server replaces all of it.
import { create } from 'zustand';
import type { GemsLedgerEntry } from '../../generated/market.records';
import { knownTexts } from '../../shell/i18n/known';
import { tr } from '../../shell/i18n/tr';
import { persist } from 'zustand/middleware';
import { keepPerAccount, onAccountSwitch } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { parseServerTime } from '../../shell/serverTime';
import { localId } from '../../shell/localId';
import { gemsApi } from './api';
import { fr } from './texts';

export type WalletTxKind = 'starter' | 'daily' | 'tip_in' | 'tip_out' | 'refund' | 'spend';

export interface WalletTx {
  id: string;
  kind: WalletTxKind;
  /** Always positive; the kind says which way it went. */
  amount: number;
  ts: number;
  counterparty: string | null;
  note: string | null;
}

export const STARTER_BONUS = 1000;
export const LEDGER_LIMIT = 50;
/** Whether a kind adds to the balance. */
export const KIND_SIGN: Record<WalletTxKind, '+' | '−' | '±'> = { starter: '+', daily: '+', tip_in: '+', tip_out: '−', refund: '±', spend: '−' };

interface WalletState {
  balance: number;
  transactions: WalletTx[];
  lastDailyBonusDate: string | null;
  createdAt: number | null;
  actions: {
    initOnAppStart(): void;
    sendTip(recipient: string, amount: number, note?: string | null): WalletTx | null;
    spend(amount: number, note?: string | null): WalletTx | null;
    refundTip(txId: string): WalletTx | null;
    hydrateFromBackend(token: string | null | undefined): Promise<void>;
    reset(): void;
  };
}

const newTx = (kind: WalletTxKind, amount: number, counterparty: string | null, note: string | null): WalletTx => ({
  id: localId('tx'),
  kind,
  amount,
  ts: Date.now(),
  counterparty,
  note,
});

/** A whole, positive amount that the balance covers. */
const payable = (amount: number, balance: number) => typeof amount === 'number' && Number.isFinite(amount) && amount > 0 && amount <= balance;

/** The wallet's kind for a server ledger reason. */
/** The amount a tip form starts with: the usual 25, or the largest preset
 *  the balance covers, or the whole balance below the smallest preset;
 *  nothing when there is nothing to give. It never exceeds the balance. */
export function defaultTipAmount(balance: number, presets: readonly number[], usual = 25): number | null {
  const whole = Math.max(0, Math.floor(Number.isFinite(balance) ? balance : 0));
  if (whole >= usual) return usual;
  const fitting = presets.filter((p) => p <= whole);
  if (fitting.length) return Math.max(...fitting);
  return whole > 0 ? whole : null;
}

export function kindOfReason(reason: string, delta: number): WalletTxKind {
  if (reason === 'daily' || reason === 'daily_bonus' || reason === 'daily_grant') return 'daily';
  if (reason.startsWith('tip_out')) return 'tip_out';
  if (reason.startsWith('tip_in')) return 'tip_in';
  if (reason === 'refund') return 'refund';
  // Every other reason reads as a welcome credit, except a debit (an award
  // given, a purchase), which would otherwise show as gems received.
  return delta < 0 ? 'spend' : 'starter';
}

/** The words of the server ledger's reasons (a fixed word per cause). */
export const LEDGER_REASONS: Record<string, string> = fr.walletLedger.reasons;

const localNote = knownTexts('walletLedger.local', fr.walletLedger.local);

/** What a history row says under its kind: for a server row the label of
 *  its ledger reason (a generic one for a reason this client does not know),
 *  for a local one the note typed or the client's own words, in the
 *  interface's language. */
export function txNoteText(tx: WalletTx): string | null {
  const note = tx.note;
  if (!note) return null;
  if (tx.id.startsWith('db-')) {
    const reason = note.startsWith('tip_out') ? 'tip_out' : note.startsWith('tip_in') ? 'tip_in' : note;
    return Object.hasOwn(LEDGER_REASONS, reason) ? tr(`walletLedger.reasons.${reason}`, LEDGER_REASONS[reason]) : tr('walletLedger.other', fr.walletLedger.other);
  }
  if (note.startsWith('alert:')) return tr('walletLedger.alert', fr.walletLedger.alert);
  return localNote(note);
}

/** What a transaction takes of a server ledger row; a row the database
 *  kept without a time is dated now. */
type LedgerRow = Pick<GemsLedgerEntry, 'id' | 'delta' | 'reason' | 'ref_id'> & { created_at: string | null };

/** One server ledger row as a wallet transaction. */
export function txFromLedger(row: LedgerRow, now = Date.now()): WalletTx {
  const { delta, reason } = row;
  return {
    id: `db-${row.id}`,
    kind: kindOfReason(reason, delta),
    amount: Math.abs(delta),
    ts: row.created_at ? parseServerTime(row.created_at, now) : now,
    counterparty: row.ref_id ?? null,
    note: reason,
  };
}

const EMPTY = { balance: 0, transactions: [] as WalletTx[], lastDailyBonusDate: null, createdAt: null };
let hydration = 0;

export const useGemsWalletStore = keepPerAccount(
  create<WalletState>()(
    persist(
      (set, get) => ({
        ...EMPTY,
        actions: {
          initOnAppStart: () => {
            if (get().createdAt !== null) return;
            const tx = newTx('starter', STARTER_BONUS, null, 'Bonus de bienvenue');
            set((s) => ({ createdAt: Date.now(), balance: s.balance + STARTER_BONUS, transactions: [tx, ...s.transactions] }));
          },
          sendTip: (recipient, amount, note) => {
            if (!payable(amount, get().balance)) return null;
            const tx = newTx('tip_out', amount, recipient.trim() || 'streamer', note?.trim() || null);
            set((s) => ({ balance: s.balance - amount, transactions: [tx, ...s.transactions] }));
            return tx;
          },
          spend: (amount, note) => {
            if (!payable(amount, get().balance)) return null;
            const tx = newTx('spend', amount, null, note ?? null);
            set((s) => ({ balance: s.balance - amount, transactions: [tx, ...s.transactions] }));
            return tx;
          },
          refundTip: (txId) => {
            const s = get();
            const tip = s.transactions.find((x) => x.id === txId);
            if (!tip || tip.kind !== 'tip_out') return null;
            const note = `Remboursement tx ${tip.id}`;
            // A tip comes back once.
            if (s.transactions.some((x) => x.kind === 'refund' && x.note === note)) return null;
            const tx = newTx('refund', tip.amount, tip.counterparty, note);
            set({ balance: s.balance + tip.amount, transactions: [tx, ...s.transactions] });
            return tx;
          },
          hydrateFromBackend: async (token) => {
            if (!token) return;
            const mine = ++hydration;
            try {
              const answer = await gemsApi.get(token, LEDGER_LIMIT);
              if (mine !== hydration) return;
              set({ balance: answer.balance, transactions: answer.ledger.map((r) => txFromLedger(r)) });
            } catch {
              // An unreachable server keeps what the wallet shows: a zero
              // balance would be a wrong answer, not the server's.
            }
          },
          reset: () => set({ ...EMPTY }),
        },
      }),
      persistedForAccount<WalletState>('qu3nzo.gems.v1', 1, (s) => ({ balance: s.balance, transactions: s.transactions, lastDailyBonusDate: s.lastDailyBonusDate, createdAt: s.createdAt }) as Partial<WalletState>),
    ),
  ),
);

// An answer still on its way when the account changes is the previous
// account's: it is dropped.
onAccountSwitch(() => {
  hydration += 1;
});

export const walletActions = () => useGemsWalletStore.getState().actions;
