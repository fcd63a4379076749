// Client of the payments service (card payments, subscriptions, creator
// payouts). The session token travels as a bearer token, so authenticated
// requests go over https only: a plain-http base address is refused before
// anything is sent. The service's address is a build setting
// (VITE_QZN_PAYMENTS_URL, else derived from VITE_QZN_SIGNALING_URL); a build
// that names neither has no payments, and nothing is requested.
import { framework } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { fr } from './texts';

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

/** The payment service's address, or an empty text when none is configured. */
export function paymentsBase(serviceUrl: string = env.VITE_QZN_PAYMENTS_URL || env.VITE_QZN_SIGNALING_URL || ''): string {
  return serviceUrl
    .trim()
    .replace(/^ws:\/\//i, 'http://')
    .replace(/^wss:\/\//i, 'https://')
    .replace(/\/+$/, '')
    .replace(/\/socket\.io$/i, '')
    .replace(/\/+$/, '');
}

/** Whether payments can be made from this build: a service address, over
 *  https (any other is refused before a request is sent). */
export const paymentsAvailable = (base: string = paymentsBase()) => /^https:\/\//i.test(base);

// The service answers with a code; the user reads its sentence, in the
// interface's language (`paymentErrors.codes.<code>`).
const MESSAGES: Record<string, string> = fr.paymentErrors.codes;

export const paymentMessage = (code: string) =>
  Object.hasOwn(MESSAGES, code) ? tr(`paymentErrors.codes.${code}`, MESSAGES[code]) : tr('paymentErrors.unexpected', 'Erreur inattendue ({{code}}).', { code });
export const UNREACHABLE = 'Serveur de paiement injoignable — vérifie ta connexion.';
export const INSECURE = 'Serveur de paiement non sécurisé : une adresse https est requise.';
export const NOT_CONFIGURED = 'Paiements indisponibles : aucun serveur de paiement n’est configuré.';

export class PaymentError extends Error {
  constructor(readonly code: string, message: string) {
    super(message);
    this.name = 'PaymentError';
  }
}

export const CHANNEL_TIERS = [{ tier: 1, cents: 599, label: 'Abonnement' }];

type Fetch = typeof fetch;
interface Options { base?: string; fetchImpl?: Fetch; open?: (url: string) => Promise<unknown> }

type Expect = 'url' | 'ok' | null;

async function request(token: string | null | undefined, method: 'GET' | 'POST', path: string, body: unknown, expect: Expect, opts: Options, withDetail = false) {
  if (!token) throw new PaymentError('missing_token', paymentMessage('missing_token'));
  const base = opts.base ?? paymentsBase();
  if (!base) throw new PaymentError('not_configured', tr('payments.notConfigured', NOT_CONFIGURED));
  if (!/^https:\/\//i.test(base)) throw new PaymentError('insecure_base', tr('paymentErrors.insecure', INSECURE));
  const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let res: Response;
  try {
    res = await (opts.fetchImpl ?? fetch)(`${base}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  } catch {
    throw new PaymentError('unreachable', tr('paymentErrors.unreachable', UNREACHABLE));
  }
  let data: Record<string, unknown> = {};
  try {
    const parsed = JSON.parse(await res.text());
    if (parsed && typeof parsed === 'object') data = parsed;
  } catch {
    data = {};
  }
  const missing = (expect === 'url' && (typeof data.url !== 'string' || !data.url)) || (expect === 'ok' && !data.ok);
  if (!res.ok || missing) {
    const code = typeof data.error === 'string' && data.error ? data.error : `http_${res.status}`;
    let message = paymentMessage(code);
    if (withDetail && typeof data.detail === 'string' && data.detail) message += `\n\n${tr('paymentErrors.stripeDetail', 'Détail Stripe : {{detail}}', { detail: data.detail })}`;
    throw new PaymentError(code, message);
  }
  return data;
}

async function openCheckout(data: Record<string, unknown>, opts: Options) {
  await (opts.open ?? framework.openUrl)(String(data.url));
}

export function paymentsClient(opts: Options = {}) {
  return {
    donate: async (token: string | null, input: { creatorId: number | string; creatorName: string; amountCents: number }) =>
      openCheckout(await request(token, 'POST', '/stripe/create-checkout-session', { ...input, currency: 'eur', kind: 'donation' }, 'url', opts), opts),
    subscribeChannel: async (token: string | null, streamerId: number | string, tier: number, streamerName: string) =>
      openCheckout(await request(token, 'POST', '/stripe/create-channel-subscription-session', { streamerId, tier, streamerName }, 'url', opts), opts),
    subscribePlatform: async (token: string | null, tier: string) =>
      openCheckout(await request(token, 'POST', '/stripe/create-subscription-session', { tier }, 'url', opts), opts),
    subscriptionStatus: async (token: string | null) => {
      const d = await request(token, 'GET', '/stripe/subscription', undefined, null, opts);
      return {
        active: d.active === true,
        tier: (d.tier as string) ?? null,
        status: (d.status as string) ?? null,
        startedAt: (d.startedAt as string) ?? null,
        currentPeriodEnd: (d.currentPeriodEnd as string) ?? null,
        cancelAtPeriodEnd: d.cancelAtPeriodEnd === true,
      };
    },
    cancelSubscription: async (token: string | null) => {
      const d = await request(token, 'POST', '/stripe/cancel-subscription', undefined, 'ok', opts);
      return (d.currentPeriodEnd as string) ?? null;
    },
    creatorOnboard: async (token: string | null) =>
      openCheckout(await request(token, 'POST', '/stripe/connect/onboard', undefined, 'url', opts, true), opts),
    creatorStatus: async (token: string | null) => {
      const d = await request(token, 'GET', '/stripe/connect/status', undefined, null, opts);
      return { connected: d.connected === true, chargesEnabled: d.chargesEnabled === true, payoutsEnabled: d.payoutsEnabled === true, detailsSubmitted: d.detailsSubmitted === true };
    },
    /** Public check, without the session token. */
    creatorReady: async (userId: unknown) => {
      const id = typeof userId === 'string' && /^\d+$/.test(userId) ? Number(userId) : userId;
      if (typeof id !== 'number' || !Number.isInteger(id) || id <= 0) return false;
      const base = opts.base ?? paymentsBase();
      if (!base) return false;
      try {
        const res = await (opts.fetchImpl ?? fetch)(`${base}/stripe/connect/creator-ready?userId=${id}`, { method: 'GET' });
        if (!res.ok) return false;
        const d = await res.json();
        return d?.ready === true;
      } catch {
        return false;
      }
    },
    pendingPayouts: async (token: string | null) => {
      const d = await request(token, 'GET', '/stripe/connect/payouts/pending', undefined, null, opts);
      return Array.isArray(d.payouts) ? d.payouts : [];
    },
    executeAllPayouts: async (token: string | null) => {
      const d = await request(token, 'POST', '/stripe/connect/payout/execute-all', undefined, null, opts);
      return {
        paidCount: Number(d.paidCount ?? 0) || 0,
        paidCents: Number(d.paidCents ?? 0) || 0,
        skipped: Number(d.skipped ?? 0) || 0,
        failures: Array.isArray(d.failures) ? d.failures : [],
      };
    },
  };
}

export const payments = paymentsClient();
