// The streamer's monetisation settings: "Publicités" (accepting ads, formats
// and refused categories) and "Revenus" (earnings, payouts, yearly summaries
// and the yearly statement as a PDF).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useTier } from '../../accounts';
import { errorText, framework } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { adsApi, writeFileBytes, type CategoryCatalog, type MonthRevenue, type Payout, type RevenueSummary, type YearlyTaxSummary } from '../api';
import { paymentsClient } from '../payments';
import { AD_FORMATS, OFFICIAL_FORMATS, formatBps, formatDay, formatEuros, formatLabel, nextPayoutWindow } from './money';
import { MONTHS_FR, statementFileName, statementPdf } from './statement';
import './ads.css';
import { formatDateTime } from '../../shell/i18n/time';

const FORMAT_HINTS: Record<string, string> = {
  banner: 'Overlay, au plus une toutes les 5 minutes',
  sponsor_card: 'Carte plein écran de 8 s à une pause du stream',
  preroll: '15 s avant une VOD',
  midroll: '10 s toutes les 20 minutes d’un long stream',
  sponsored_post: 'Post sponsorisé',
  sponsored_journal: 'Journal sponsorisé',
};

const isOfficial = (tier: string) => tier === 'official' || tier === 'owner';
/** Tiers that may accept ads: Contributor and above. */
// Reports start in 2024: earlier years are refused by the back end, so they
// are not offered.
const FIRST_REPORT_YEAR = 2024;
/** The years the yearly summary offers: this one and up to three before. */
export const reportYears = (thisYear: number) => [0, 1, 2, 3].map((d) => thisYear - d).filter((y) => y >= FIRST_REPORT_YEAR);

export const mayMonetise = (tier: string) => tier === 'contributor' || isOfficial(tier);

export function StreamerAdsSection() {
  const { t } = useTranslation();
  const tier = useTier();
  const [catalog, setCatalog] = useState<CategoryCatalog | null>(null);
  const [enabled, setEnabled] = useState(false);
  const [formats, setFormats] = useState<string[]>([]);
  const [blocked, setBlocked] = useState<string[]>([]);
  const [lastAdAt, setLastAdAt] = useState<string | null>(null);
  const [wait, setWait] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const [busy, setBusy] = useState(false);
  const allowed = mayMonetise(tier);

  useEffect(() => {
    if (!allowed) return;
    let alive = true;
    Promise.all([adsApi.streamerPrefs(), adsApi.categoryCatalog()]).then(
      ([p, c]) => {
        if (!alive) return;
        setEnabled(!!p.enabled);
        setFormats(p.formatsEnabled ?? []);
        setBlocked(p.blockedCategories ?? []);
        setLastAdAt(p.lastAdAt ?? null);
        setWait(Number(p.secondsUntilNextEligible) || 0);
        setCatalog(c);
        setLoaded(true);
      },
      (err) => alive && showToast({ variant: 'danger', title: t('market.ads.prefsUnavailable', 'Préférences indisponibles'), description: errorText(err) }),
    );
    return () => {
      alive = false;
    };
  }, [allowed, t]);

  // The advertiser space is open to every account: it stays linked here when
  // the streamer's own preferences are not.
  const openSpace = (
    <Button variant="ghost" onClick={() => useNavigationStore.getState().actions.setMainView('advertiser')} data-testid="ads-open-space">{t('market.ads.openSpace', 'Espace annonceurs')}</Button>
  );
  if (!allowed) {
    return (
      <div className="qzn-settings-section">
        <p className="qzn-ads-locked" data-testid="ads-prefs-locked">{t('market.ads.locked', 'Réservé aux Contributeurs et Officiels')}</p>
        {openSpace}
      </div>
    );
  }
  const toggle = (list: string[], v: string) => (list.includes(v) ? list.filter((x) => x !== v) : [...list, v]);
  const save = async () => {
    setBusy(true);
    try {
      await adsApi.setStreamerPrefs({ enabled, blockedCategories: blocked, formatsEnabled: formats });
      showToast({ variant: 'success', title: t('market.ads.prefsSaved', 'Préférences enregistrées') });
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.saveFailed', 'Échec enregistrement'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="ads-prefs">
      <label className="qzn-check">
        <input type="checkbox" checked={enabled} onChange={() => setEnabled(!enabled)} disabled={!loaded} data-testid="ads-prefs-enabled" />
        {t('market.ads.enable', 'Activer les publicités sur mon contenu')}
      </label>
      <p className="qzn-muted" data-testid="ads-prefs-share">
        {isOfficial(tier) ? t('market.ads.shareOfficial', 'Part des revenus : 100 % (Officiel)') : t('market.ads.shareContributor', 'Part des revenus : 75 % (Contributeur)')}
      </p>
      <p className="qzn-muted" data-testid="ads-prefs-last">
        {lastAdAt ? t('market.ads.lastAd', 'Dernière pub : {{when}}', { when: formatDateTime(lastAdAt, { dateStyle: 'short', timeStyle: 'short' }) }) : t('market.ads.noAdYet', 'Aucune pub diffusée pour le moment.')}
        {' · '}
        {wait > 0 ? t('market.ads.nextAd', 'Prochaine pub possible dans {{n}} min', { n: Math.ceil(wait / 60) }) : t('market.ads.nextAdNow', 'Prochaine pub possible maintenant')}
      </p>
      <h3>{t('market.ads.formats', 'Formats acceptés')}</h3>
      <div className="qzn-ads-tiles" data-testid="ads-prefs-formats">
        {AD_FORMATS.map((f) => {
          const locked = OFFICIAL_FORMATS.includes(f) && !isOfficial(tier);
          return (
            <label key={f} className="qzn-ads-tile" title={locked ? t('market.ads.officialOnly', 'Réservé aux comptes Officiels') : undefined}>
              <span>
                <input type="checkbox" checked={formats.includes(f)} disabled={locked || !loaded} onChange={() => setFormats((x) => toggle(x, f))} data-testid={`ads-prefs-format-${f}`} />
                {' '}<strong>{formatLabel(f)}</strong>
              </span>
              <span className="qzn-muted">{t(`market.ads.formatHints.${f}`, FORMAT_HINTS[f])}</span>
              {locked && <small>{t('market.ads.officialOnly', 'Réservé aux comptes Officiels')}</small>}
            </label>
          );
        })}
      </div>
      <h3>{t('market.ads.excluded', 'Catégories à exclure')}</h3>
      <div className="qzn-chips" data-testid="ads-prefs-categories">
        {(catalog?.allowed ?? []).map((c) => (
          <label key={c.code} className="qzn-check">
            <input type="checkbox" checked={blocked.includes(c.code)} onChange={() => setBlocked((x) => toggle(x, c.code))} data-testid={`ads-prefs-category-${c.code}`} />
            {c.label}
          </label>
        ))}
      </div>
      <div className="qzn-ads-row">
        <Button onClick={save} loading={busy} disabled={!loaded} data-testid="ads-prefs-save">{t('market.ads.save', 'Enregistrer')}</Button>
        {openSpace}
      </div>
    </div>
  );
}

export type AccountState = 'verified' | 'pending' | 'none';
export const accountState = (s: { connected: boolean; payoutsEnabled: boolean; detailsSubmitted: boolean } | null): AccountState =>
  !s || !s.connected ? 'none' : s.payoutsEnabled ? 'verified' : s.detailsSubmitted ? 'pending' : 'none';

/** Why the payout button is off, or null when a payout may be asked for. */
export function payoutBlock(summary: RevenueSummary, account: AccountState, today: Date): { key: string; text: string; values: Record<string, string> } | null {
  if (!summary.payoutOpenToday) {
    const day = summary.payoutDayOfMonth;
    return { key: 'market.ads.payoutDayOnly', text: 'Virement possible uniquement le {{day}} du mois — prochaine fenêtre : {{next}}.', values: { day: String(day), next: formatDay(nextPayoutWindow(today, day)) } };
  }
  if (summary.balanceCents < summary.payoutThresholdCents) return { key: 'market.ads.payoutThreshold', text: 'Seuil minimum {{amount}} non atteint.', values: { amount: formatEuros(summary.payoutThresholdCents) } };
  if (account !== 'verified') return { key: 'market.ads.payoutAccount', text: 'Configure ton compte de versement Stripe ci-dessus pour être payé.', values: {} };
  return null;
}

/** Writes the PDF through the native save dialog, or hands it to the
 *  browser's download when the page runs without one. */
export async function savePdf(name: string, bytes: Uint8Array): Promise<'saved' | 'cancelled'> {
  let path: string | null;
  try {
    path = await framework.dialogSaveFile(name, name, 'PDF', ['pdf']);
  } catch {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
    return 'saved';
  }
  if (path === null) return 'cancelled';
  await writeFileBytes(path, bytes);
  return 'saved';
}

export function StreamerRevenueSection() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const thisYear = new Date().getFullYear();
  const [summary, setSummary] = useState<RevenueSummary | null>(null);
  const [account, setAccount] = useState<AccountState>('none');
  const [history, setHistory] = useState<Payout[]>([]);
  const [year, setYear] = useState(thisYear);
  const [yearly, setYearly] = useState<YearlyTaxSummary | null>(null);
  const [monthly, setMonthly] = useState<MonthRevenue[]>([]);
  const [busy, setBusy] = useState(false);
  const exporting = useRef(false);

  const load = useCallback(async () => {
    try {
      const [s, h] = await Promise.all([adsApi.revenueSummary(), adsApi.payoutHistory()]);
      setSummary(s);
      setHistory(h);
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.revenueUnavailable', 'Revenus indisponibles'), description: errorText(err) });
    }
  }, [t]);
  useEffect(() => void load(), [load]);
  useEffect(() => {
    paymentsClient().creatorStatus(token).then((s) => setAccount(accountState(s)), () => setAccount('none'));
  }, [token]);
  useEffect(() => {
    let alive = true;
    Promise.all([adsApi.yearlyTaxSummary(year), adsApi.revenueMonthly(year)]).then(
      ([y, m]) => {
        if (!alive) return;
        setYearly(y);
        setMonthly(m);
      },
      (err) => alive && showToast({ variant: 'danger', title: t('market.ads.revenueUnavailable', 'Revenus indisponibles'), description: errorText(err) }),
    );
    return () => {
      alive = false;
    };
  }, [year, t]);

  const onboard = async () => {
    try {
      await paymentsClient().creatorOnboard(token);
      showToast({ variant: 'success', title: t('market.ads.onboardOpened', 'Configuration ouverte') });
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.onboardFailed', 'Configuration impossible'), description: errorText(err), userError: true });
    }
  };

  const requestPayout = async () => {
    if (!summary) return;
    const ok = await askConfirmation(t('market.ads.payoutConfirm', 'Demander un versement Stripe de {{amount}} ?', { amount: formatEuros(summary.balanceCents) }));
    if (!ok) return;
    setBusy(true);
    try {
      await adsApi.requestPayout(summary.balanceCents, 'stripe_connect');
      showToast({ variant: 'success', title: t('market.ads.payoutDone', 'Payout demandé'), description: t('market.ads.payoutDoneDesc', 'Le virement sera traité sous 7 jours ouvrés.') });
      await load();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.payoutRefused', 'Demande refusée'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };

  const exportPdf = async () => {
    if (exporting.current) return;
    exporting.current = true;
    try {
      const report = await adsApi.streamerTaxReport(year);
      const bytes = statementPdf(report, new Date());
      const outcome = await savePdf(statementFileName(report.year, String(report.pseudo ?? '')), bytes);
      if (outcome === 'saved') {
        showToast({ variant: 'success', title: t('market.ads.pdfDone', 'PDF exporté'), description: t('market.ads.pdfDoneDesc', 'Récapitulatif fiscal {{year}} enregistré.', { year: report.year }) });
      }
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.pdfFailed', 'Export impossible'), description: errorText(err) });
    } finally {
      exporting.current = false;
    }
  };

  const block = summary ? payoutBlock(summary, account, new Date()) : null;
  const monthTotal = monthly.reduce((a, m) => ({ gross: a.gross + m.grossCents, fee: a.fee + m.stripeFeeCents, net: a.net + m.netCents }), { gross: 0, fee: 0, net: 0 });
  return (
    <div className="qzn-settings-section" data-testid="ads-revenue">
      {summary && (
        <>
          <div className="qzn-ads-tiles" data-testid="ads-revenue-tiles">
            <Tile label={t('market.ads.today', "Aujourd'hui")} value={formatEuros(summary.dayCents)} testid="ads-revenue-day" />
            <Tile label={t('market.ads.week', '7 jours')} value={formatEuros(summary.weekCents)} testid="ads-revenue-week" />
            <Tile label={t('market.ads.month', '30 jours')} value={formatEuros(summary.monthCents)} testid="ads-revenue-month" />
            <Tile label={t('market.ads.total', 'Total')} value={formatEuros(summary.totalCents)} testid="ads-revenue-total" />
          </div>
          <p data-testid="ads-revenue-tier">
            {t('market.ads.tierLine', 'Tier {{tier}} · part publicitaire {{share}} · seuil de versement {{threshold}}', {
              tier: summary.tier, share: formatBps(summary.revshareBps), threshold: formatEuros(summary.payoutThresholdCents),
            })}
          </p>
          <p data-testid="ads-revenue-balance">
            {t('market.ads.balance', 'Solde : {{amount}} · {{gems}} gems', { amount: formatEuros(summary.balanceCents), gems: summary.balanceGems })}
          </p>
          <ul data-testid="ads-revenue-breakdown">
            <li>{t('market.ads.fromAds', 'Publicités')} : {formatEuros(summary.totalCents)}</li>
            <li>{t('market.ads.fromDonations', 'Dons')} : {formatEuros(summary.donationCents)}</li>
            <li>{t('market.ads.fromSubs', 'Abonnements')} : {formatEuros(summary.subscriptionCents)}</li>
          </ul>
          <p className="qzn-muted">{t('market.ads.directNote', 'Les dons et abonnements sont versés directement sur ton compte de paiement.')}</p>
          <h3>{t('market.ads.topCampaigns', 'Top campagnes (30 jours)')}</h3>
          <ul data-testid="ads-revenue-top">
            {(summary.topCampaigns30d ?? []).map((c) => <li key={c.campaignId}>#{c.campaignId} {c.name} · {formatEuros(c.revenueStreamerCents)}</li>)}
          </ul>
          <h3>{t('market.ads.byFormat', 'Par format (30 jours)')}</h3>
          <ul data-testid="ads-revenue-formats">
            {(summary.formatBreakdown30d ?? []).map((f) => (
              <li key={f.format}>{formatLabel(f.format)} · {t('market.ads.formatLine', '{{imp}} imp · {{clicks}} clics', { imp: f.impressions, clicks: f.clicks })} · {formatEuros(f.revenueStreamerCents)}</li>
            ))}
          </ul>
        </>
      )}
      <h3>{t('market.ads.payoutAccountTitle', 'Compte de versement')}</h3>
      <p data-testid="ads-payout-account">
        {account === 'verified'
          ? t('market.ads.accountVerified', 'Compte vérifié — tu peux recevoir tes versements.')
          : account === 'pending'
            ? t('market.ads.accountPending', 'Inscription en cours de validation par Stripe.')
            : t('market.ads.accountNone', 'Configure ton compte pour recevoir tes revenus (identité + RIB gérés par Stripe).')}
      </p>
      {account !== 'verified' && (
        <Button variant="secondary" onClick={onboard} data-testid="ads-payout-onboard">
          {account === 'pending' ? t('market.ads.resumeOnboarding', "Reprendre l'inscription") : t('market.ads.configure', 'Configurer')}
        </Button>
      )}
      <div>
        <Button onClick={requestPayout} loading={busy} disabled={!summary || block !== null} data-testid="ads-payout-request">{t('market.ads.payoutRequest', 'Demander versement Stripe')}</Button>
        {block && <p className="qzn-muted" data-testid="ads-payout-reason">{t(block.key, block.text, block.values)}</p>}
      </div>
      <h3>{t('market.ads.history', 'Historique des versements')}</h3>
      {history.length === 0 ? (
        <p className="qzn-muted" data-testid="ads-payout-history-empty">{t('market.ads.noPayouts', 'Aucun versement demandé.')}</p>
      ) : (
        <ul data-testid="ads-payout-history">
          {history.map((p) => (
            <li key={p.id} data-testid={`ads-payout-${p.id}`}>#{p.id} · {formatEuros(p.amountCents)} · {p.method} · {p.status} · {p.requestedAt ?? ''}</li>
          ))}
        </ul>
      )}
      <h3>{t('market.ads.yearly', 'Récapitulatif annuel')}</h3>
      <div className="qzn-ads-row">
        <select className="qzn-input" aria-label={t('market.ads.year', 'Année')} value={year} onChange={(e) => setYear(Number(e.target.value))} data-testid="ads-year">
          {reportYears(thisYear).map((y) => <option key={y} value={y}>{y}</option>)}
        </select>
        <Button variant="secondary" onClick={exportPdf} data-testid="ads-export-pdf">{t('market.ads.exportPdf', 'Exporter PDF')}</Button>
      </div>
      {yearly && (
        <ul data-testid="ads-yearly">
          <li>{t('market.ads.grossRevenue', 'Revenus annonceurs bruts')} : {formatEuros(yearly.grossRevenueCents)}</li>
          <li>{t('market.ads.streamerShare', 'Part streamer avant impôt')} : {formatEuros(yearly.streamerShareCents)}</li>
          <li>{t('market.ads.payoutsPaid', 'Versements encaissés')} : {formatEuros(yearly.payoutsPaidCents)}</li>
          <li>{t('market.ads.validEvents', '{{imp}} impressions · {{clicks}} clics valides', { imp: yearly.impressions, clicks: yearly.clicks })}</li>
        </ul>
      )}
      <table className="qzn-ads-table" data-testid="ads-monthly">
        <thead>
          <tr><th>{t('market.ads.monthCol', 'Mois')}</th><th>{t('market.ads.grossCol', 'Brut')}</th><th>{t('market.ads.feeCol', 'Frais estimés (1,5 % + 0,25 €)')}</th><th>{t('market.ads.netCol', 'Net')}</th></tr>
        </thead>
        <tbody>
          {monthly.map((m) => (
            <tr key={m.month}><td>{MONTHS_FR[m.month - 1] ?? m.month}</td><td>{formatEuros(m.grossCents)}</td><td>{formatEuros(m.stripeFeeCents)}</td><td>{formatEuros(m.netCents)}</td></tr>
          ))}
          <tr><th>{t('market.ads.yearTotal', 'Total annuel')}</th><th>{formatEuros(monthTotal.gross)}</th><th>{formatEuros(monthTotal.fee)}</th><th>{formatEuros(monthTotal.net)}</th></tr>
        </tbody>
      </table>
    </div>
  );
}

function Tile({ label, value, testid }: { label: string; value: string; testid: string }) {
  return (
    <div className="qzn-ads-tile" data-testid={testid}>
      <strong>{value}</strong>
      <span>{label}</span>
    </div>
  );
}
