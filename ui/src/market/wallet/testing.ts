// The gems ledger as `gems_get` answers it, for the tests: every field
// present, the given ones over neutral values.
import type { GemsLedgerEntry } from '../../generated/market.records';

export const ledgerEntry = (o: Partial<GemsLedgerEntry> & Pick<GemsLedgerEntry, 'id'>): GemsLedgerEntry => ({
  delta: 0, reason: '', ref_id: null, balance_after: 0, created_at: '2026-12-19T08:00:00Z', ...o,
});
