import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const offer = (over: Record<string, unknown> = {}) => ({
  id: 7, title: 'Boisson Zap', advertiser_name: 'Zap SAS', category: 'food', creative_url: null, landing_url: null, rate_view_cents: 5, rate_pass_cents: 150,
  share_pct: 100, min_tier: 'contributor', daily_cap_per_streamer: 2, starts_at: '2026-01-01T00:00:00Z', ends_at: '2027-01-01T00:00:00Z', opted_in: false, ...over,
});

/** A back end holding one offer: the opt-in, the placement and the passes of
 *  the day, with the cap refusal the server answers. */
async function setUp(tier: string, offers = [offer()]) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  const { usePermissionsStore } = await import('../../accounts');
  usePermissionsStore.setState({ tier: tier as never });
  const state = { optedIn: new Set<number>(), passes: 0, placement: { format: 'banner', on_stream: true, on_vod: false, daily_target: 0 } };
  const cap = Number(offers[0]?.daily_cap_per_streamer ?? 0);
  b.handle('ad_offer_list_available', () => offers.map((o) => ({ ...o, opted_in: state.optedIn.has(Number(o.id)) })))
    .handle('ad_offer_set_optin', (a) => {
      if (a?.enabled) state.optedIn.add(Number(a.offerId));
      else state.optedIn.delete(Number(a?.offerId));
      return null;
    })
    .handle('ad_offer_my_placements', () =>
      offers.filter((o) => state.optedIn.has(Number(o.id))).map((o) => ({
        offer_id: o.id, title: o.title, advertiser_name: o.advertiser_name, category: o.category, rate_view_cents: o.rate_view_cents, rate_pass_cents: o.rate_pass_cents,
        daily_cap_per_streamer: o.daily_cap_per_streamer, min_tier: o.min_tier, status: 'active', ...state.placement, passes_today: state.passes,
        earned_total_cents: state.passes * Number(o.rate_pass_cents),
      })))
    .handle('ad_offer_set_placement', (a) => {
      state.placement = { ...(a?.input as typeof state.placement) };
      return null;
    })
    .handle('ad_offer_record_event', () => {
      if (cap > 0 && state.passes >= cap) throw new Error(`Plafond quotidien atteint pour cette offre (${cap} passages/jour).`);
      state.passes += 1;
      return 100 + state.passes;
    })
    .handle('ad_offer_earnings', () => {
      const cents = state.passes * Number(offers[0]?.rate_pass_cents ?? 0);
      return { todayCents: cents, weekCents: cents, monthCents: cents, totalCents: cents, viewsTotal: 0, passesTotal: state.passes };
    })
    .handle('bug_report', () => null);
  const { StreamerOffersSection } = await import('./OfferSections');
  return { b, state, StreamerOffersSection };
}

describe('sponsorship offers', () => {
  it('show nothing and ask nothing below Contributor', async () => {
    const { b, StreamerOffersSection } = await setUp('normal');
    const { container } = render(<StreamerOffersSection />);
    expect(container.textContent).toBe('');
    expect(b.calls).toHaveLength(0);
  });

  it.each([
    { rates: [5, 150], cap: 2, minTier: 'contributor', text: ['Visionnage 0,05 €', 'Passage 1,50 €'], capLabel: 'Plafond 2/jour', tierLabel: 'Contributeur+' },
    { rates: [0, 1234], cap: 0, minTier: 'official', text: ['Visionnage 0,00 €', 'Passage 12,34 €'], capLabel: null, tierLabel: 'Officiel+' },
    { rates: [100, 99999], cap: 1, minTier: 'Normal', text: ['Visionnage 1,00 €', 'Passage 999,99 €'], capLabel: 'Plafond 1/jour', tierLabel: 'Normal' },
  ])('shows the rates $rates as euros, the cap $cap and the tier $minTier', async ({ rates, cap, minTier, text, capLabel, tierLabel }) => {
    const { StreamerOffersSection } = await setUp('official', [offer({ rate_view_cents: rates[0], rate_pass_cents: rates[1], daily_cap_per_streamer: cap, min_tier: minTier })]);
    render(<StreamerOffersSection />);
    const card = await screen.findByTestId('offer-7');
    const norm = (s: string | null | undefined) => (s ?? '').replace(/\s/g, ' ');
    for (const part of text) expect(norm(within(card).getByTestId('offer-7-rates').textContent)).toContain(part);
    if (capLabel) expect(within(card).getByTestId('offer-7-cap').textContent).toBe(capLabel);
    else expect(within(card).queryByTestId('offer-7-cap')).toBeNull();
    expect(within(card).getByTestId('offer-7-tier').textContent).toBe(tierLabel);
  });

  it('carries an offer, shows it as manual, triggers passes up to the cap and then the earnings', async () => {
    const { b, StreamerOffersSection } = await setUp('contributor');
    render(<StreamerOffersSection />);
    expect(screen.queryByTestId('offers-earnings')).toBeNull();
    fireEvent.click(await screen.findByTestId('offer-7-enable'));
    await screen.findByTestId('offer-7-disable');
    expect(b.callsOf('ad_offer_set_optin')[0]).toMatchObject({ offerId: 7, enabled: true });
    expect(screen.getByTestId('offers-message').textContent).toBe('Offre activée · Boisson Zap');

    fireEvent.change(await screen.findByTestId('placement-7-mode'), { target: { value: 'manual' } });
    fireEvent.click(screen.getByTestId('placement-7-save'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent).toBe('Diffusion enregistrée'));
    expect(b.callsOf('ad_offer_set_placement')[0]?.input).toEqual({ offer_id: 7, format: 'manual', on_stream: true, on_vod: false, daily_target: 0 });

    for (let i = 1; i <= 2; i++) {
      fireEvent.click(screen.getByTestId('placement-7-trigger'));
      await waitFor(() => expect(screen.getByTestId('placement-7-today').textContent).toContain(`${i}/2`));
      expect(screen.getByTestId('offers-message').textContent?.replace(/\s/g, ' ')).toBe('Passage diffusé +1,50 €');
    }
    expect(b.callsOf('ad_offer_record_event')[0]).toMatchObject({ offerId: 7, kind: 'pass', placement: 'manual' });
    expect(screen.getByTestId('placement-7-cap').textContent).toBe('Plafond quotidien atteint');
    expect(screen.getByTestId('offers-earnings-total').textContent?.replace(/\s/g, ' ')).toContain('3,00 €');
    // At the cap the click answers at once, without asking the back end.
    fireEvent.click(screen.getByTestId('placement-7-trigger'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent).toBe('Plafond quotidien atteint'));
    expect(b.callsOf('ad_offer_record_event')).toHaveLength(2);
  });

  it('holds the other buttons disabled while an action still reloads the lists, so no click is dropped', async () => {
    const { b, StreamerOffersSection } = await setUp('contributor');
    render(<StreamerOffersSection />);
    fireEvent.click(await screen.findByTestId('offer-7-enable'));
    await screen.findByTestId('offer-7-disable');
    fireEvent.change(await screen.findByTestId('placement-7-mode'), { target: { value: 'manual' } });
    // The reload after the save answers only when the test lets it.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    b.handle('ad_offer_earnings', async () => {
      await held;
      return { todayCents: 0, weekCents: 0, monthCents: 0, totalCents: 0, viewsTotal: 0, passesTotal: 0 };
    });
    fireEvent.click(screen.getByTestId('placement-7-save'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent).toBe('Diffusion enregistrée'));
    const trigger = screen.getByTestId('placement-7-trigger') as HTMLButtonElement;
    expect(trigger.disabled).toBe(true);
    expect((screen.getByTestId('offer-7-disable') as HTMLButtonElement).disabled).toBe(true);
    release();
    await waitFor(() => expect((screen.getByTestId('placement-7-trigger') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('placement-7-trigger'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent?.replace(/\s/g, ' ')).toBe('Passage diffusé +1,50 €'));
    expect(b.callsOf('ad_offer_record_event')).toHaveLength(1);
  });

  it('shows the back end refusals in the message line and keeps the lists', async () => {
    const { b, StreamerOffersSection } = await setUp('contributor');
    b.fail('ad_offer_set_optin', 'Limite atteinte : ton tier \'contributor\' autorise au maximum 2 offres actives.');
    render(<StreamerOffersSection />);
    fireEvent.click(await screen.findByTestId('offer-7-enable'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent).toBe("Limite atteinte : ton tier 'contributor' autorise au maximum 2 offres actives."));
    expect(screen.getByTestId('offers-message').dataset.tone).toBe('danger');
    expect(screen.getByTestId('offer-7-enable')).toBeTruthy();
  });

  it('shows a pass refused by the daily cap with its text', async () => {
    const { state, StreamerOffersSection } = await setUp('contributor');
    state.optedIn.add(7);
    render(<StreamerOffersSection />);
    // Another device aired the passes meanwhile: the row still reads 0 today.
    await screen.findByTestId('placement-7');
    state.passes = 2;
    fireEvent.click(screen.getByTestId('placement-7-trigger'));
    await waitFor(() => expect(screen.getByTestId('offers-message').textContent).toBe('Plafond quotidien atteint pour cette offre (2 passages/jour).'));
  });
});
