import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const summary = (over: Record<string, unknown> = {}) => ({
  revshare_bps: 7500, tier: 'contributor', day_cents: 10, week_cents: 20, month_cents: 30, total_cents: 900, donation_cents: 0, subscription_cents: 0,
  balance_cents: 900, balance_gems: 900, payout_threshold_cents: 500, payout_day_of_month: 5, payout_open_today: true,
  top_campaigns_30d: [{ campaign_id: 9, name: 'Lancement', revenue_streamer_cents: 900 }], format_breakdown_30d: [{ format: 'banner', impressions: 12, clicks: 0, revenue_streamer_cents: 900 }], ...over,
});

async function setUp(tier: string, opts: { summary?: Record<string, unknown>; verified?: boolean } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  const { usePermissionsStore } = await import('../../accounts');
  usePermissionsStore.setState({ tier: tier as never });
  if (opts.verified) {
    vi.stubEnv('VITE_QZN_PAYMENTS_URL', 'https://pay.test');
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ connected: true, chargesEnabled: true, payoutsEnabled: true, detailsSubmitted: true }), { status: 200 }));
  }
  b.handle('ad_streamer_get_prefs', () => ({ enabled: true, blocked_categories: ['tech'], formats_enabled: ['banner'], last_ad_at: null, seconds_until_next_eligible: 120 }))
    .handle('ad_category_catalog', () => ({ allowed: [{ code: 'gaming', label: 'Jeux vidéo', allowed: true }, { code: 'tech', label: 'Tech', allowed: true }], blocked: [], formats: ['banner'] }))
    .handle('ad_streamer_set_prefs', () => null)
    .handle('ad_streamer_revenue_summary', () => summary(opts.summary))
    .handle('ad_payout_history', () => [])
    .handle('ad_yearly_tax_summary', (a) => ({ year: a?.year, gross_revenue_cents: 0, streamer_share_cents: 0, payouts_paid_cents: 0, impressions: 0, clicks: 0 }))
    .handle('ad_revenue_monthly', () => [{ month: 1, gross_cents: 1000, stripe_fee_cents: 40, net_cents: 960 }])
    .handle('ad_payout_request', () => 3)
    .handle('plugin:dialog|message', () => true)
    .handle('plugin:dialog|ask', () => true)
    .handle('plugin:dialog|confirm', () => true);
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((x) => [x.title, x.description ?? ''].join(' | '));
  const mod = await import('./StreamerSections');
  return { b, toasts, ...mod };
}

describe('ads settings', () => {
  it('are locked below Contributor', async () => {
    const { b, StreamerAdsSection } = await setUp('normal');
    render(<StreamerAdsSection />);
    expect(screen.getByTestId('ads-prefs-locked').textContent).toBe('Réservé aux Contributeurs et Officiels');
    expect(b.callsOf('ad_streamer_get_prefs')).toHaveLength(0);
    // The advertiser space stays one click away for every account.
    expect(screen.getByTestId('ads-open-space').textContent).toBe('Espace annonceurs');
  });

  it('keep Official formats off for a Contributor and save the choices', async () => {
    const { b, toasts, StreamerAdsSection } = await setUp('contributor');
    render(<StreamerAdsSection />);
    await waitFor(() => expect((screen.getByTestId('ads-prefs-enabled') as HTMLInputElement).checked).toBe(true));
    expect(screen.getByTestId('ads-prefs-share').textContent).toContain('75 %');
    expect(screen.getByTestId('ads-prefs-last').textContent).toContain('Prochaine pub possible dans 2 min');
    expect((screen.getByTestId('ads-prefs-format-midroll') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByTestId('ads-prefs-format-preroll') as HTMLInputElement).disabled).toBe(false);
    fireEvent.click(screen.getByTestId('ads-prefs-format-preroll'));
    fireEvent.click(screen.getByTestId('ads-prefs-category-gaming'));
    fireEvent.click(screen.getByTestId('ads-prefs-save'));
    await waitFor(() => expect(b.callsOf('ad_streamer_set_prefs')).toHaveLength(1));
    expect(b.callsOf('ad_streamer_set_prefs')[0]?.prefs).toEqual({ enabled: true, blocked_categories: ['tech', 'gaming'], formats_enabled: ['banner', 'preroll'] });
    await waitFor(() => expect(toasts()).toContain('Préférences enregistrées | '));
  });

  it('open the advertiser space', async () => {
    const { StreamerAdsSection } = await setUp('official');
    const { useNavigationStore } = await import('../../shell/stores/navigation');
    render(<StreamerAdsSection />);
    await waitFor(() => expect((screen.getByTestId('ads-prefs-format-midroll') as HTMLInputElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('ads-open-space'));
    expect(useNavigationStore.getState().mainView).toBe('advertiser');
  });
});

describe('revenue settings', () => {
  it('keep the payout button off outside the payout day and name the next window', async () => {
    const { StreamerRevenueSection } = await setUp('contributor', { summary: { payout_open_today: false }, verified: true });
    render(<StreamerRevenueSection />);
    await screen.findByTestId('ads-payout-reason');
    expect((screen.getByTestId('ads-payout-request') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('ads-payout-reason').textContent).toMatch(/^Virement possible uniquement le 5 du mois — prochaine fenêtre : 5 \S+ \d{4}\.$/);
    expect(screen.getByTestId('ads-revenue-tier').textContent).toContain('75.00 %');
  });

  it('ask for the balance on the payout day with a verified account', async () => {
    const { b, toasts, StreamerRevenueSection } = await setUp('contributor', { verified: true });
    vi.stubGlobal('confirm', () => true);
    render(<StreamerRevenueSection />);
    await waitFor(() => expect((screen.getByTestId('ads-payout-request') as HTMLButtonElement).disabled).toBe(false));
    expect(screen.getByTestId('ads-payout-account').textContent).toBe('Compte vérifié — tu peux recevoir tes versements.');
    fireEvent.click(screen.getByTestId('ads-payout-request'));
    await waitFor(() => expect(b.callsOf('ad_payout_request')).toHaveLength(1));
    expect(b.callsOf('ad_payout_request')[0]).toMatchObject({ token: 'tok', amountCents: 900, method: 'stripe_connect' });
    await waitFor(() => expect(toasts()).toContain('Payout demandé | Le virement sera traité sous 7 jours ouvrés.'));
  });

  it('name the threshold and the missing account', async () => {
    const { StreamerRevenueSection } = await setUp('contributor', { summary: { balance_cents: 499 } });
    render(<StreamerRevenueSection />);
    expect((await screen.findByTestId('ads-payout-reason')).textContent).toMatch(/^Seuil minimum 5,00\s€ non atteint\.$/);
    expect(screen.getByTestId('ads-payout-account').textContent).toBe('Configure ton compte pour recevoir tes revenus (identité + RIB gérés par Stripe).');
  });

  it('export the yearly statement through the save dialog, and a closed dialog stays quiet', async () => {
    const { b, toasts, StreamerRevenueSection } = await setUp('contributor');
    const report = { year: 2026, pseudo: 'cinq', tier: 'contributor', months: [], ad_net_cents: 0, donation_net_cents: 0, sub_net_cents: 0, total_net_cents: 0, payouts_paid_cents: 0 };
    let picked: string | null = null;
    b.handle('streamer_tax_report', () => report)
      .handle('plugin:dialog|save', (a) => {
        expect((a?.options as { defaultPath: string }).defaultPath).toBe('quenzo-revenus-2026-cinq.pdf');
        return picked;
      })
      .handle('plugin:fs|write_file', () => null);
    render(<StreamerRevenueSection />);
    fireEvent.click(await screen.findByTestId('ads-export-pdf'));
    await waitFor(() => expect(b.callsOf('plugin:dialog|save')).toHaveLength(1));
    expect(b.callsOf('plugin:fs|write_file')).toHaveLength(0);
    picked = '/home/u/quenzo-revenus-2026-cinq.pdf';
    fireEvent.click(screen.getByTestId('ads-export-pdf'));
    await waitFor(() => expect(b.callsOf('plugin:fs|write_file')).toHaveLength(1));
    const data = b.callsOf('plugin:fs|write_file')[0]?.data as number[];
    expect(String.fromCharCode(...data.slice(0, 5))).toBe('%PDF-');
    await waitFor(() => expect(toasts()).toContain('PDF exporté | Récapitulatif fiscal 2026 enregistré.'));
  });
});

describe('report years', () => {
  it.each([
    [2026, [2026, 2025, 2024]],
    [2028, [2028, 2027, 2026, 2025]],
    [2024, [2024]],
  ])('in %i offer %j', async (year, expected) => {
    const { reportYears } = await import('./StreamerSections');
    expect(reportYears(year)).toEqual(expected);
  });
});
