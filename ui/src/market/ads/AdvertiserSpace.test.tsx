import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const advertiser = { id: 4, company_name: 'Acme SAS', contact_email: 'ads@acme.test', siret: null, sector: 'Gaming hardware', kyc_status: 'pending', status: 'approved', created_at: '2026-12-01 10:00:00', reviewed_at: null, review_notes: null };
const campaign = { id: 9, advertiser_id: 4, name: 'Lancement', format: 'banner', category: 'gaming', target_audience: '', budget_total_cents: 100000, daily_cap_cents: 0, cpm_cents: 300, cpc_cents: 50, starts_at: '2027-01-01 00:00:00', ends_at: '2027-01-31 23:59:59', creative_url: '', status: 'approved', created_at: '2026-12-01 10:00:00' };
const creative = (id: number, format = 'banner') => ({ id, advertiser_id: 4, name: `Visuel ${id}`, format, asset_url: '', copy_text: '', status: 'approved', review_notes: null, created_at: '2026-12-01 10:00:00' });
const dashboard = { advertiser, campaigns_total: 1, campaigns_active: 1, campaigns_paused: 0, campaigns_pending: 0, spend_30d_cents: 1234, impressions_30d: 10, clicks_30d: 1, ctr_30d_bps: 1000, top_streamers_30d: [] };

async function setUp(opts: { advertisers?: unknown[]; creatives?: unknown[] } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  b.handle('ad_advertiser_list', () => opts.advertisers ?? [advertiser])
    .handle('ad_category_catalog', () => ({ allowed: [{ code: 'gaming', label: 'Jeux vidéo', allowed: true }, { code: 'tech', label: 'Tech', allowed: true }], blocked: [], formats: ['banner', 'preroll'] }))
    .handle('ad_advertiser_dashboard', () => dashboard)
    .handle('ad_campaign_list', () => [campaign])
    .handle('ad_creative_list', () => opts.creatives ?? [creative(1), creative(2), creative(3, 'preroll')])
    .handle('ad_advertiser_register', () => 17)
    .handle('ad_campaign_create', () => 31)
    .handle('ad_campaign_ab_create', (a) => (a?.variants as Record<string, unknown>[]).map((v, i) => ({ id: i + 1, campaign_id: 9, ...v, created_at: '2026-12-01 10:00:00' })))
    .handle('ad_campaign_metrics_live', () => ({ campaign_id: 9, status: 'approved', impressions: 12, clicks: 3, ctr_bps: 2500, spend_cents: 250, budget_total_cents: 1000, budget_used_bps: 2500, top_streamers: [{ streamer_id: 8, impressions: 12, revenue_gross_cents: 250 }] }));
  const { useToastStore } = await import('../../shell/stores/toast');
  const { AdvertiserSpace } = await import('./AdvertiserSpace');
  render(<AdvertiserSpace />);
  await screen.findByTestId('ads-campaign-9');
  const toasts = () => useToastStore.getState().toasts.map((x) => [x.title, x.description ?? ''].join(' | '));
  return { b, toasts };
}

const type = (testid: string, value: string) => fireEvent.change(screen.getByTestId(testid), { target: { value } });

describe('advertiser space', () => {
  it('shows the account, its tiles and lists', async () => {
    await setUp();
    // A review state reads as its label, never as the stored word.
    expect(screen.getByTestId('ads-advertiser-4').textContent).toBe('Acme SAS · Validé');
    expect(screen.getByTestId('ads-tile-ctr').textContent).toContain('10.00 %');
    expect(screen.getByTestId('ads-creative-1').textContent).toBe('#1 Visuel 1 · Banner overlay · Validé');
    expect(screen.getByTestId('ads-campaign-9').textContent).toContain('#9 Lancement · Banner overlay');
  });

  it('shows the empty lists and the onboarding alone without an account', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    installBridgeDouble().handle('ad_advertiser_list', () => []).handle('ad_category_catalog', () => ({ allowed: [], blocked: [], formats: [] }));
    const { AdvertiserSpace } = await import('./AdvertiserSpace');
    render(<AdvertiserSpace />);
    await screen.findByTestId('ads-onboarding');
    expect(screen.queryByTestId('ads-campaign-form')).toBeNull();
  });

  it('enables onboarding only with a name of 2, an e-mail of 5 and a sector of 2, then sends it trimmed', async () => {
    const { b, toasts } = await setUp();
    const submit = () => screen.getByTestId('ads-onboard-submit') as HTMLButtonElement;
    type('ads-onboard-company', 'A');
    type('ads-onboard-email', 'a@b.fr');
    type('ads-onboard-sector', 'Gaming hardware');
    expect(submit().disabled).toBe(true);
    type('ads-onboard-company', '  Acme SAS ');
    expect(submit().disabled).toBe(false);
    type('ads-onboard-email', ' a@b ');
    expect(submit().disabled).toBe(true);
    type('ads-onboard-email', 'a@b.fr');
    fireEvent.click(submit());
    await waitFor(() => expect(b.callsOf('ad_advertiser_register')).toHaveLength(1));
    expect(b.callsOf('ad_advertiser_register')[0]).toMatchObject({ token: 'tok', input: { company_name: 'Acme SAS', contact_email: 'a@b.fr', siret: null, sector: 'Gaming hardware', kyc_payload: null } });
    await waitFor(() => expect(toasts()).toContain('Onboarding envoyé | Annonceur #17 en attente de validation admin.'));
    expect((screen.getByTestId('ads-onboard-company') as HTMLInputElement).value).toBe('');
  });

  it('shows a refused onboarding with the back end text', async () => {
    const { b, toasts } = await setUp();
    b.fail('ad_advertiser_register', 'Adresse e-mail invalide.');
    type('ads-onboard-company', 'Acme SAS');
    type('ads-onboard-email', 'aaaaa');
    type('ads-onboard-sector', 'Jeux');
    fireEvent.click(screen.getByTestId('ads-onboard-submit'));
    await waitFor(() => expect(toasts()).toContain('Onboarding refusé | Adresse e-mail invalide.'));
  });

  it('sends a campaign in cents with whole-day dates', async () => {
    const { b, toasts } = await setUp();
    type('ads-campaign-name', 'Soldes');
    type('ads-campaign-budget', '12.345');
    type('ads-campaign-cap', '');
    type('ads-campaign-start', '2027-03-01');
    type('ads-campaign-end', '2027-03-15');
    fireEvent.click(screen.getByTestId('ads-campaign-submit'));
    await waitFor(() => expect(b.callsOf('ad_campaign_create')).toHaveLength(1));
    expect(b.callsOf('ad_campaign_create')[0]?.input).toEqual({
      advertiser_id: 4, name: 'Soldes', format: 'banner', category: 'gaming', target_audience: '', budget_total_cents: 1235, daily_cap_cents: 0,
      cpm_cents: 30000, cpc_cents: 5000, starts_at: '2027-03-01 00:00:00', ends_at: '2027-03-15 23:59:59', creative_url: '',
    });
    await waitFor(() => expect(toasts()).toContain('Campagne #31 créée — en review | '));
  });

  it('names a refused status change', async () => {
    const { b, toasts } = await setUp();
    b.fail('ad_campaign_resume', 'Accès refusé : staff Qu3nzo requis.');
    b.handle('ad_campaign_pause', () => null);
    fireEvent.click(screen.getByTestId('ads-campaign-resume-9'));
    await waitFor(() => expect(toasts()).toContain('Action refusée | Accès refusé : staff Qu3nzo requis.'));
    fireEvent.click(screen.getByTestId('ads-campaign-pause-9'));
    await waitFor(() => expect(toasts()).toContain('Campagne en pause | '));
  });

  it('edits A/B variants: 9999 is refused, 10000 saved, no ninth variant', async () => {
    const { b, toasts } = await setUp();
    fireEvent.click(screen.getByTestId('ads-campaign-ab-9'));
    const save = () => screen.getByTestId('ads-ab-save') as HTMLButtonElement;
    expect((screen.getByTestId('ads-ab-weight-0') as HTMLInputElement).value).toBe('5000');
    expect(screen.getByTestId('ads-ab-creative-0').querySelectorAll('option')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('ads-ab-add'));
    ['3333', '3333', '3333'].forEach((w, i) => type(`ads-ab-weight-${i}`, w));
    expect(screen.getByTestId('ads-ab-total').textContent).toBe('Total poids : 9999 / 10000 bps (99.99%)');
    expect(save().disabled).toBe(true);
    type('ads-ab-weight-0', '3334');
    expect(save().disabled).toBe(false);
    for (let i = 0; i < 6; i++) fireEvent.click(screen.getByTestId('ads-ab-add'));
    expect(screen.getAllByTestId(/^ads-ab-variant-\d$/)).toHaveLength(8);
    expect((screen.getByTestId('ads-ab-add') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(save());
    await waitFor(() => expect(b.callsOf('ad_campaign_ab_create')).toHaveLength(1));
    const sent = b.callsOf('ad_campaign_ab_create')[0];
    expect(sent?.campaignId).toBe(9);
    expect((sent?.variants as unknown[])[0]).toEqual({ label: 'A', creative_id: 1, weight_bps: 3334 });
    await waitFor(() => expect(toasts()).toContain('Variantes A/B enregistrées | '));
  });

  it('has no A/B editor without a creative of the campaign format', async () => {
    await setUp({ creatives: [creative(3, 'preroll')] });
    fireEvent.click(screen.getByTestId('ads-campaign-ab-9'));
    expect(screen.getByTestId('ads-ab-empty').textContent).toContain('Aucune créative au bon format');
    expect(screen.getByTestId('ads-ab-empty').textContent).toContain('Soumets au moins une créative de format Banner overlay avant de configurer un A/B test.');
  });

  it('polls live metrics every 5 s while open', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { b } = await setUp();
      fireEvent.click(screen.getByTestId('ads-campaign-metrics-9'));
      await screen.findByTestId('ads-metrics-budget');
      expect(screen.getByTestId('ads-metrics-budget').textContent).toContain('25.00 %');
      expect(screen.getByTestId('ads-metrics-top').textContent).toContain('streamer #8');
      const before = b.callsOf('ad_campaign_metrics_live').length;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5000);
      });
      expect(b.callsOf('ad_campaign_metrics_live').length).toBe(before + 1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('advertiser space for staff', () => {
  it('approves a pending advertiser and a campaign in review', async () => {
    const { usePermissionsStore } = await import('../../accounts');
    usePermissionsStore.setState({ staffRole: 'admin' });
    const pending = { ...advertiser, status: 'pending' };
    const { b } = await setUp({ advertisers: [pending] });
    b.handle('ad_advertiser_review', () => null);
    b.handle('ad_campaign_list', () => [{ ...campaign, status: 'pending' }]).handle('ad_campaign_resume', () => null);
    fireEvent.click(screen.getByTestId('ads-advertiser-approve'));
    await waitFor(() => expect(b.callsOf('ad_advertiser_review')[0]).toMatchObject({ advertiserId: 4, approve: true, notes: null }));
    await waitFor(() => expect(screen.getByTestId('ads-campaign-resume-9').textContent).toBe('Approuver'));
    fireEvent.click(screen.getByTestId('ads-campaign-resume-9'));
    await waitFor(() => expect(b.callsOf('ad_campaign_resume')[0]).toMatchObject({ campaignId: 9 }));
  });
});

describe('advertiser space signed out', () => {
  it('asks to sign in, and a sign-in started there opens the space', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    b.handle('auth_login', () => ({ token: 'tok', user_id: '5', display_name: 'cinq', nickname: 'cinq', tier: 'contributor', trust_score: 50, requires_2fa: false, locale: 'fr' }));
    const { useNavigationStore } = await import('../../shell/stores/navigation');
    const { AuthRouter } = await import('../../app/auth/AuthRouter');
    render(<AuthRouter />);
    fireEvent.click(screen.getByText('Espace annonceurs'));
    expect(screen.getByTestId('ads-signed-out').textContent).toContain('Connecte-toi pour soumettre une campagne');
    expect(screen.getByTestId('ads-signed-out').textContent).toContain('Qu3nzo · Espace Annonceurs');
    fireEvent.click(screen.getByTestId('ads-sign-in'));
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'a@b.fr' } });
    fireEvent.change(screen.getByLabelText('Mot de passe'), { target: { value: 'Motdepasse1' } });
    fireEvent.submit(screen.getByTestId('login-form'));
    await waitFor(() => expect(b.callsOf('auth_login')).toHaveLength(1));
    await waitFor(() => expect(useNavigationStore.getState().mainView).toBe('advertiser'));
  });
});
