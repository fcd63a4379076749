// The gems commands the wallet reads.
import type { MarketCommand } from '../../generated/market';
import { commandsOf } from '../../shell/bridge/calls';

const market = commandsOf<MarketCommand>();

/** One row of the caller's server ledger, newest first. */
export interface GemsLedgerRow {
  id: number | string;
  delta: number;
  reason: string;
  ref_id: string | null;
  balance_after?: number;
  created_at: string | null;
}

export const gemsApi = {
  /** The balance and the newest `limit` ledger rows of the session's user. */
  get: (token: string, limit = 50) => market.call<{ balance: number; ledger: GemsLedgerRow[] }>('gems_get', { token, limit }),
};
