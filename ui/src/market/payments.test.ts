import { describe, expect, it, vi } from 'vitest';
import { paymentsBase, paymentsClient, INSECURE, NOT_CONFIGURED, UNREACHABLE } from './payments';

function fakeFetch(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status }));
}

const base = 'https://pay.example';

describe('payments client', () => {
  it('turns the signalling address into the service address', () => {
    expect(paymentsBase('wss://rt.example:3000/socket.io/')).toBe('https://rt.example:3000');
    expect(paymentsBase('ws://rt.example:3000')).toBe('http://rt.example:3000');
  });

  it('requests nothing when the build names no payment server', async () => {
    expect(paymentsBase()).toBe('');
    const fetchImpl = fakeFetch(200, '{"active":true}');
    const client = paymentsClient({ fetchImpl });
    await expect(client.subscriptionStatus('tok')).rejects.toThrow(NOT_CONFIGURED);
    expect(await client.creatorReady(5)).toBe(false);
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it('never sends the bearer token over plain http', async () => {
    const fetchImpl = fakeFetch(200, '{"url":"https://checkout"}');
    const client = paymentsClient({ base: 'http://rt.example:3000', fetchImpl, open: vi.fn() });
    await expect(client.subscriptionStatus('tok')).rejects.toThrow(INSECURE);
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it.each([
    [400, '{"error":"bad_amount"}', 'Montant invalide (1 € min, 5000 € max).'],
    [502, '<html>bad gateway</html>', 'Erreur inattendue (http_502).'],
    [200, '{}', 'Erreur inattendue (http_200).'],
    [200, '{"url":""}', 'Erreur inattendue (http_200).'],
    [400, '{"error":"mystery"}', 'Erreur inattendue (mystery).'],
  ])('a donation answered %i %s fails with "%s"', async (status, body, message) => {
    const open = vi.fn();
    const client = paymentsClient({ base, fetchImpl: fakeFetch(status, body), open });
    await expect(client.donate('tok', { creatorId: 2, creatorName: 'Kai', amountCents: 100 })).rejects.toThrow(message);
    expect(open).not.toHaveBeenCalled();
  });

  it('sends JSON with the bearer token and opens the checkout page', async () => {
    const fetchImpl = fakeFetch(200, '{"url":"https://checkout.example/s"}');
    const open = vi.fn();
    await paymentsClient({ base, fetchImpl, open }).donate('tok', { creatorId: 2, creatorName: 'Kai', amountCents: 500 });
    const [url, init] = fetchImpl.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://pay.example/stripe/create-checkout-session');
    expect(init.headers).toMatchObject({ Authorization: 'Bearer tok', 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init.body))).toEqual({ creatorId: 2, creatorName: 'Kai', amountCents: 500, currency: 'eur', kind: 'donation' });
    expect(open).toHaveBeenCalledWith('https://checkout.example/s');
  });

  it('fails without a token or network, and adds the Stripe detail to onboarding failures', async () => {
    await expect(paymentsClient({ base }).donate(null, { creatorId: 1, creatorName: 'x', amountCents: 100 })).rejects.toThrow('Tu dois être connecté pour faire un don.');
    const down = paymentsClient({ base, fetchImpl: vi.fn(async () => { throw new TypeError('offline'); }) });
    await expect(down.subscriptionStatus('tok')).rejects.toThrow(UNREACHABLE);
    const onboarding = paymentsClient({ base, fetchImpl: fakeFetch(400, '{"error":"stripe_error","detail":"country"}') });
    await expect(onboarding.creatorOnboard('tok')).rejects.toThrow('Stripe a refusé la demande, réessaie plus tard.\n\nDétail Stripe : country');
  });

  it('checks creator readiness without a request for invalid ids', async () => {
    const fetchImpl = fakeFetch(200, '{"ready":true}');
    const client = paymentsClient({ base, fetchImpl });
    expect(await client.creatorReady(0)).toBe(false);
    expect(await client.creatorReady('abc')).toBe(false);
    expect(fetchImpl).not.toHaveBeenCalled();
    expect(await client.creatorReady(7)).toBe(true);
  });

  it('fills payout defaults', async () => {
    const client = paymentsClient({ base, fetchImpl: fakeFetch(200, '{}') });
    expect(await client.executeAllPayouts('tok')).toEqual({ paidCount: 0, paidCents: 0, skipped: 0, failures: [] });
    expect(await client.pendingPayouts('tok')).toEqual([]);
  });
});
