// The gems commands the wallet reads.
import { MARKET_REPLY_DECODERS, type MarketCommandTypes } from '../../generated/market.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const market = typedCommandsOf<MarketCommandTypes>(MARKET_REPLY_DECODERS);

export const gemsApi = {
  /** The balance and the newest `limit` ledger rows (newest first) of the
   *  session `token` was read from. */
  get: (token: string | null, limit = 50) => market.withSession(token, 'gems_get', { limit }),
};
