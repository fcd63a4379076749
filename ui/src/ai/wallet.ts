// The gem gate of the AI screens: each request costs 10 gems, charged and
// given back by the back end (or the managed service). The client only keeps
// requests it cannot pay from going out, and re-reads the balance afterwards.
import { tr } from '../shell/i18n/tr';
import { useAuthStore } from '../shell/stores/auth';
import { paymentsAvailable, useGemsWalletStore } from '../market';

export const AI_REQUEST_COST = 10;

/** The gate's refusal, shown where the request was asked for. A build
 *  without payments has no wallet to top up: the refusal then names what
 *  works here, the free local model and the daily gems (an own provider key
 *  is charged the same gems, so it is no way out). */
export const gateText = (payments = paymentsAvailable()) =>
  payments
    ? tr('ai.gate.insufficient', 'Solde de gems insuffisant : chaque demande IA coûte {{cost}} gems. Recharge ton wallet pour continuer à utiliser l’IA.', { cost: AI_REQUEST_COST })
    : tr('ai.gate.insufficientNoPayments', 'Solde de gems insuffisant : chaque demande IA coûte {{cost}} gems, et les gems ne s’achètent pas dans ce client. Le modèle local Ollama est gratuit : installe-le depuis l’onglet « Ollama », puis choisis-le comme fournisseur. Des gems te sont aussi crédités chaque jour.', { cost: AI_REQUEST_COST });

/** Whether a request may go out: the local model server and local mode are
 *  free, everything else needs the cost on the wallet. */
export function canRequest(provider: string, balance: number, local = false): boolean {
  if (local || provider === 'ollama') return true;
  return Number.isFinite(balance) && balance >= AI_REQUEST_COST;
}

/** The gate against the wallet's current balance: null when the request may
 *  go, else the text to show. */
export function gate(provider: string, local = false): string | null {
  return canRequest(provider, useGemsWalletStore.getState().balance, local) ? null : gateText();
}

/** Reads the balance again after a paid call (charged or refunded). */
export async function refreshBalance(): Promise<void> {
  const token = useAuthStore.getState().token;
  if (!token) return;
  try {
    await useGemsWalletStore.getState().actions.hydrateFromBackend(token);
  } catch {
    /* the wallet keeps its last balance */
  }
}
