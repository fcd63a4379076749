// What a finished duel moves: the loser's client settles the stake; the
// winner's waits until the ledger holds the gain before announcing it.
import { useAuthStore } from '../../shell/stores/auth';
import { gemsApi } from '../../market';
import { useGemsWalletStore } from '../../market';
import { netApi, type DuelSettlement } from '../api';

export const WIN_CHECKS = 6;
export const WIN_CHECK_MS = 700;

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
const reloadWallet = () => useGemsWalletStore.getState().actions.hydrateFromBackend(useAuthStore.getState().token);

/** Settles a lost duel; answers the settlement when the stake was paid, else
 *  null (failures included), and re-reads the balance either way. */
export async function settleLoss(sessionId: number): Promise<DuelSettlement | null> {
  let paid: DuelSettlement | null = null;
  try {
    const r = await netApi.settleDuel(sessionId);
    if (r.settled && r.loserPaid > 0) paid = r;
  } catch {
    // A failed settlement is retried by nobody: the stake simply stays.
  }
  await reloadWallet();
  return paid;
}

/** Looks for this session's 'duel_win' row in the ledger, a few times apart;
 *  answers whether it arrived. `stopped` ends the wait early (frame closed). */
export async function awaitDuelWin(sessionId: number, stopped: () => boolean = () => false, pause: (ms: number) => Promise<void> = wait): Promise<boolean> {
  const ref = String(sessionId);
  for (let i = 0; i < WIN_CHECKS; i++) {
    await pause(WIN_CHECK_MS);
    if (stopped()) return false;
    const token = useAuthStore.getState().token;
    if (!token) return false;
    try {
      const answer = await gemsApi.get(token, 50);
      if (answer.ledger.some((r) => r.reason === 'duel_win' && r.ref_id === ref)) {
        await reloadWallet();
        return true;
      }
    } catch {
      // The next check asks again.
    }
  }
  await reloadWallet();
  return false;
}
