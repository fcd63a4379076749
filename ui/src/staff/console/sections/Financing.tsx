// "Financements": advertising revenue per player and creator share, monthly
// platform revenue, subscriptions and the yearly financial report as a PDF.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { savePdf } from '../../../market/ads/StreamerSections';
import { statementAmount } from '../../../market/ads/statement';
import { adsApi, type PlatformMonth, type RevenueOverview, type SubscriberSummary } from '../../../market/api';
import { errorText } from '../../../shell/bridge';
import { Button, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { financeReportName, financeReportPdf } from '../financeReport';
import { subStatusLabel, tierLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';
import './sections.css';

export function FinancingSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [year, setYear] = useState(new Date().getFullYear());
  const [overview, setOverview] = useState<RevenueOverview | null>(null);
  const [months, setMonths] = useState<PlatformMonth[] | null>(null);
  const [subs, setSubs] = useState<SubscriberSummary | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fail = (e: unknown) => setError(errorText(e));
  useEffect(() => {
    adsApi.revenueOverview().then(setOverview, fail);
    adsApi.subscribers().then(setSubs, fail);
  }, []);
  useEffect(() => {
    adsApi.platformMonthly(year).then(setMonths, fail);
  }, [year]);
  const exportPdf = async () => {
    try {
      const report = await adsApi.platformTaxReport(year);
      if ((await savePdf(financeReportName(year), financeReportPdf(report))) === 'saved') {
        showToast({ variant: 'success', title: t('adminFinance.exported') });
        recordAction('finance', `financial report ${year}`);
      }
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminLists.failed'), description: errorText(e), userError: true });
    }
  };
  return (
    <div>
      <h2>{t('adminShell.sec.financing.label')}</h2>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      <div className="qzn-admin-card">
        <h4>{t('adminFinance.overview')}</h4>
        {!overview ? <Spinner /> : (
          <>
            <p>{t('adminFinance.totals', { gross: statementAmount(overview.grossTotalCents), month: statementAmount(overview.grossMonthCents), paid: statementAmount(overview.paidOutCents), balance: statementAmount(overview.balanceCents) })}</p>
            <table className="qzn-admin-table">
              <tbody>
                {overview.rows.map((r) => (
                  <tr key={r.userId}><td>{r.pseudo}</td><td>{tierLabel(r.tier)}</td><td>{(r.revshareBps / 100).toFixed(0)} %</td><td>{statementAmount(r.monthCents)}</td><td>{statementAmount(r.totalCents)}</td><td>{statementAmount(r.balanceCents)}</td></tr>
                ))}
              </tbody>
            </table>
          </>
        )}
      </div>
      <div className="qzn-admin-card">
        <div className="qzn-admin-row">
          <h4>{t('adminFinance.monthly', { year })}</h4>
          <select className="qzn-input" value={year} onChange={(e) => setYear(Number(e.target.value))}>
            {[0, 1, 2, 3].map((d) => new Date().getFullYear() - d).map((y) => <option key={y} value={y}>{y}</option>)}
          </select>
          <Button size="sm" variant="secondary" onClick={() => void exportPdf()} data-testid="admin-finance-pdf">{t('adminFinance.exportPdf')}</Button>
        </div>
        {!months ? <Spinner /> : months.length === 0 ? <p className="qzn-muted">{t('adminFinance.none')}</p> : (
          <table className="qzn-admin-table">
            <tbody>{months.map((m) => <tr key={m.month}><td>{m.month}</td><td>{statementAmount(m.grossCents)}</td><td>{statementAmount(m.creatorCents)}</td><td>{statementAmount(m.stripeFeeCents)}</td></tr>)}</tbody>
          </table>
        )}
      </div>
      <div className="qzn-admin-card">
        <h4>{t('adminFinance.subscribers')}</h4>
        {!subs ? <Spinner /> : (
          <>
            <p>{t('adminFinance.subscriberTotals', { active: subs.activeCount, contributors: subs.contributorCount, officials: subs.officialCount, mrr: statementAmount(subs.mrrCents) })}</p>
            <table className="qzn-admin-table">
              <tbody>{subs.rows.map((r) => <tr key={`${r.userId}-${r.startedAt ?? ''}`}><td>{r.pseudo}</td><td>{tierLabel(r.tier)}</td><td>{subStatusLabel(r.status)}</td><td>{r.expiresAt ?? ''}</td></tr>)}</tbody>
            </table>
          </>
        )}
      </div>
    </div>
  );
}
