import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { financeReportPdf } from '../financeReport';
import { SECTIONS } from '../sectionMap';
import { FinancingSection } from './Financing';

const section = SECTIONS.find((s) => s.id === 'financing')!;

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useAuthStore.setState({ token: 'tok', user: { id: '1', displayName: 'Root', nickname: 'Root' }, status: 'connected' });
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

const row = { user_id: 7, pseudo: 'ana', tier: 'normal', revshare_bps: 5000, month_cents: 2500, total_cents: 123456, donation_cents: 0, subscription_cents: 0, paid_out_cents: 20000, balance_cents: 103456 };
const overview = { total_streamers: 1, gross_total_cents: 123456, gross_month_cents: 2500, donation_total_cents: 0, subscription_total_cents: 0, paid_out_cents: 20000, balance_cents: 103456, rows: [row] };
const source = (name: string, gross: number) => ({ source: name, grossCents: gross, stripeFeeCents: 0, quenzoCents: gross / 2, creatorCents: gross / 2 });

describe('financing section', () => {
  it('shows the overview totals the reply carries beside its rows', async () => {
    installBridgeDouble()
      .handle('admin_revenue_overview', () => overview)
      .handle('admin_list_subscribers', () => ({ active_count: 0, contributor_count: 0, official_count: 0, mrr_cents: 0, rows: [] }))
      .handle('admin_revenue_monthly', () => []);
    render(<FinancingSection section={section} />);
    await waitFor(() => expect(document.body.textContent).toContain('1234,56 €'));
    // The 30-day total, the paid out sum and the balance come from the top level too.
    for (const amount of ['25,00 €', '200,00 €', '1034,56 €']) expect(document.body.textContent).toContain(amount);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('financial report', () => {
  it('ends with the report totals, not the sum of a missing object', () => {
    const report = { year: 2026, sources: [source('Dons', 1000), source('Publicité', 3000)], grossCents: 987654, stripeFeeCents: 0, quenzoCents: 2000, creatorCents: 2000 };
    const pdf = new TextDecoder('latin1').decode(financeReportPdf(report));
    expect(pdf).toContain('(Total)');
    expect(pdf).toContain('9876,54');
  });
});
