// The advertiser space: a company registers as advertiser, then submits
// creatives, creates campaigns in the allowed categories, pauses, resumes or
// stops them, watches their live metrics and sets their A/B variants. Staff
// see every advertiser here and approve accounts and campaigns.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useIsStaff } from '../../accounts';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { adsApi, type Advertiser, type AdvertiserDashboard, type Campaign, type CategoryCatalog, type Creative, type LiveMetrics } from '../api';
import {
  AD_FORMATS, AB_TOTAL_BPS, addVariant, canSaveVariants, eurosToCents, formatBps, formatEuros, formatLabel, initialVariants, variantsTotal, type VariantDraft,
} from './money';
import { AdvertiserHero } from './Hero';
import { fr as adsTexts } from './texts';
import './ads.css';

const STATUS_LABELS: Record<string, string> = adsTexts.adStatus;

/** The review or life-cycle state of an advertiser, a creative or a campaign, named for the user. */
function Status({ status }: { status: string }) {
  const { t } = useTranslation();
  return <span data-status={status}>{Object.hasOwn(STATUS_LABELS, status) ? t(`adStatus.${status}`, STATUS_LABELS[status]) : status}</span>;
}

const isoDay = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const plusDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

/** The onboarding button's rule: name ≥ 2, e-mail ≥ 5 and sector ≥ 2 characters once trimmed. */
export const onboardingReady = (f: { companyName: string; contactEmail: string; sector: string }) =>
  f.companyName.trim().length >= 2 && f.contactEmail.trim().length >= 5 && f.sector.trim().length >= 2;

function Onboarding({ onCreated }: { onCreated: (id: number) => void }) {
  const { t } = useTranslation();
  const empty = { companyName: '', contactEmail: '', siret: '', sector: '' };
  const [f, setF] = useState(empty);
  const [busy, setBusy] = useState(false);
  const set = (k: keyof typeof f) => (e: React.ChangeEvent<HTMLInputElement>) => setF((x) => ({ ...x, [k]: e.target.value }));
  const submit = async () => {
    setBusy(true);
    try {
      const id = await adsApi.registerAdvertiser({
        company_name: f.companyName.trim(), contact_email: f.contactEmail.trim(), siret: f.siret.trim() || null, sector: f.sector.trim(), kyc_payload: null,
      });
      showToast({ variant: 'success', title: t('market.ads.onboardSent', 'Onboarding envoyé'), description: t('market.ads.onboardSentDesc', 'Annonceur #{{id}} en attente de validation admin.', { id }) });
      setF(empty);
      onCreated(Number(id));
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.onboardRefused', 'Onboarding refusé'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="qzn-ads-card" data-testid="ads-onboarding">
      <h2>{t('market.ads.onboardTitle', 'Onboarding annonceur')}</h2>
      <Input label={t('market.ads.companyName', 'Raison sociale')} placeholder={'Acme SAS'} value={f.companyName} onChange={set('companyName')} data-testid="ads-onboard-company" />
      <Input type="email" label={t('market.ads.contactEmail', 'E-mail de contact')} value={f.contactEmail} onChange={set('contactEmail')} data-testid="ads-onboard-email" />
      <Input label={t('market.ads.siret', 'SIRET ou numéro fiscal (optionnel)')} placeholder={t('market.ads.siretHint', '14 chiffres')} value={f.siret} onChange={set('siret')} data-testid="ads-onboard-siret" />
      <Input label={t('market.ads.sector', 'Secteur')} placeholder={'Gaming hardware'} value={f.sector} onChange={set('sector')} data-testid="ads-onboard-sector" />
      <Button onClick={submit} loading={busy} disabled={!onboardingReady(f)} data-testid="ads-onboard-submit">{t('market.ads.onboardSubmit', 'Envoyer pour validation')}</Button>
    </section>
  );
}

function CreativeForm({ advertiserId, onDone }: { advertiserId: number; onDone: () => void }) {
  const { t } = useTranslation();
  const empty = { name: '', format: 'banner', assetUrl: '', copyText: '' };
  const [f, setF] = useState(empty);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    try {
      const id = await adsApi.submitCreative({ advertiser_id: advertiserId, name: f.name.trim(), format: f.format, asset_url: f.assetUrl.trim(), copy_text: f.copyText });
      showToast({ variant: 'success', title: t('market.ads.creativeSent', 'Créative #{{id}} envoyée en review', { id }) });
      setF(empty);
      onDone();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.creativeRefused', 'Soumission refusée'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="qzn-ads-card" data-testid="ads-creative-form">
      <h3>{t('market.ads.creativeTitle', 'Soumettre une créative')}</h3>
      <Input label={t('market.ads.name', 'Nom')} value={f.name} onChange={(e) => setF({ ...f, name: e.target.value })} data-testid="ads-creative-name" />
      <label className="qzn-field">
        <span className="qzn-field-label">{t('market.ads.format', 'Format')}</span>
        <select className="qzn-input" value={f.format} onChange={(e) => setF({ ...f, format: e.target.value })} data-testid="ads-creative-format">
          {AD_FORMATS.map((c) => <option key={c} value={c}>{formatLabel(c)}</option>)}
        </select>
      </label>
      <Input label={t('market.ads.assetUrl', 'Adresse du visuel')} placeholder="https://" value={f.assetUrl} onChange={(e) => setF({ ...f, assetUrl: e.target.value })} data-testid="ads-creative-asset" />
      <label className="qzn-field">
        <span className="qzn-field-label">{t('market.ads.copyText', 'Texte')}</span>
        <textarea className="qzn-input" value={f.copyText} onChange={(e) => setF({ ...f, copyText: e.target.value })} data-testid="ads-creative-copy" />
      </label>
      <Button onClick={submit} loading={busy} disabled={f.name.trim().length < 2} data-testid="ads-creative-submit">{t('market.ads.creativeSubmit', 'Soumettre')}</Button>
    </section>
  );
}

function CampaignForm({ advertiserId, catalog, onDone }: { advertiserId: number; catalog: CategoryCatalog | null; onDone: () => void }) {
  const { t } = useTranslation();
  const formats = catalog?.formats?.length ? catalog.formats : [...AD_FORMATS];
  const categories = catalog?.allowed ?? [];
  const today = new Date();
  const fresh = () => ({
    name: '', format: formats[0] ?? 'banner', category: categories[0]?.code ?? '', audience: '', budget: '1000', cap: '100', cpm: '300', cpc: '50',
    start: isoDay(today), end: isoDay(plusDays(today, 14)), creativeUrl: '',
  });
  const [f, setF] = useState(fresh);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    // The catalogue arrives after the form: its first category is the default.
    if (!f.category && categories[0]) setF((x) => ({ ...x, category: categories[0].code }));
  }, [categories, f.category]);
  const set = (k: keyof ReturnType<typeof fresh>) => (e: React.ChangeEvent<HTMLInputElement | HTMLSelectElement>) => setF((x) => ({ ...x, [k]: e.target.value }));
  const submit = async () => {
    setBusy(true);
    try {
      const id = await adsApi.createCampaign({
        advertiser_id: advertiserId, name: f.name.trim(), format: f.format, category: f.category, target_audience: f.audience,
        budget_total_cents: eurosToCents(f.budget), daily_cap_cents: eurosToCents(f.cap), cpm_cents: eurosToCents(f.cpm), cpc_cents: eurosToCents(f.cpc),
        starts_at: `${f.start} 00:00:00`, ends_at: `${f.end} 23:59:59`, creative_url: f.creativeUrl.trim(),
      });
      showToast({ variant: 'success', title: t('market.ads.campaignCreated', 'Campagne #{{id}} créée — en review', { id }) });
      setF(fresh());
      onDone();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.campaignRefused', 'Création refusée'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const euro = (k: 'budget' | 'cap' | 'cpm' | 'cpc', label: string) => (
    <Input type="number" min={0} step="0.01" label={label} value={f[k]} onChange={set(k)} data-testid={`ads-campaign-${k}`} />
  );
  return (
    <section className="qzn-ads-card" data-testid="ads-campaign-form">
      <h3>{t('market.ads.campaignTitle', 'Nouvelle campagne')}</h3>
      <Input label={t('market.ads.name', 'Nom')} value={f.name} onChange={set('name')} data-testid="ads-campaign-name" />
      <div className="qzn-ads-row">
        <label className="qzn-field">
          <span className="qzn-field-label">{t('market.ads.format', 'Format')}</span>
          <select className="qzn-input" value={f.format} onChange={set('format')} data-testid="ads-campaign-format">
            {formats.map((c) => <option key={c} value={c}>{formatLabel(c)}</option>)}
          </select>
        </label>
        <label className="qzn-field">
          <span className="qzn-field-label">{t('market.ads.category', 'Catégorie')}</span>
          <select className="qzn-input" value={f.category} onChange={set('category')} required data-testid="ads-campaign-category">
            {categories.map((c) => <option key={c.code} value={c.code}>{c.label}</option>)}
          </select>
        </label>
      </div>
      <Input label={t('market.ads.audience', 'Audience ciblée')} placeholder={'ville:Paris, age≥18, jeux:CS2, langue:fr'} value={f.audience} onChange={set('audience')} data-testid="ads-campaign-audience" />
      <div className="qzn-ads-row">
        {euro('budget', t('market.ads.budget', 'Budget total (€)'))}
        {euro('cap', t('market.ads.dailyCap', 'Plafond quotidien (€)'))}
        {euro('cpm', t('market.ads.cpm', 'Enchère CPM (€)'))}
        {euro('cpc', t('market.ads.cpc', 'Enchère CPC (€)'))}
      </div>
      <div className="qzn-ads-row">
        <Input type="date" label={t('market.ads.start', 'Début')} value={f.start} onChange={set('start')} data-testid="ads-campaign-start" />
        <Input type="date" label={t('market.ads.end', 'Fin')} value={f.end} onChange={set('end')} data-testid="ads-campaign-end" />
      </div>
      <Input label={t('market.ads.creativeUrl', 'Adresse de créative (ancienne)')} placeholder="https://" value={f.creativeUrl} onChange={set('creativeUrl')} data-testid="ads-campaign-creative-url" />
      <p className="qzn-muted">{t('market.ads.campaignNote', 'Paiement annonceur via Stripe Business Qu3nzo — pas de flux user→user. La campagne passe en review admin avant diffusion.')}</p>
      <Button onClick={submit} loading={busy} disabled={f.name.trim().length < 2 || !f.category} data-testid="ads-campaign-submit">{t('market.ads.campaignSubmit', 'Créer la campagne')}</Button>
    </section>
  );
}

function MetricsDialog({ campaign, onClose }: { campaign: Campaign; onClose: () => void }) {
  const { t } = useTranslation();
  const [m, setM] = useState<LiveMetrics | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    let running = false;
    const load = async () => {
      if (running) return;
      running = true;
      try {
        const v = await adsApi.liveMetrics(campaign.id);
        if (alive) {
          setM(v);
          setError(null);
        }
      } catch (err) {
        if (alive) setError(errorText(err));
      } finally {
        running = false;
      }
    };
    void load();
    const timer = setInterval(load, 5000);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [campaign.id]);
  const used = Math.max(0, Math.min(10000, m?.budgetUsedBps ?? 0));
  return (
    <Dialog open onClose={onClose} title={t('market.ads.metricsTitle', 'Métriques live · {{name}}', { name: campaign.name })}>
      <div data-testid="ads-metrics">
        {error && <p role="alert"><strong>{t('market.ads.metricsFailed', 'Métriques indisponibles')}</strong> — {error}</p>}
        {m && (
          <>
            <div className="qzn-ads-tiles">
              <Tile label={t('market.ads.impressions', 'Impressions')} value={m.impressions} testid="ads-metrics-impressions" />
              <Tile label={t('market.ads.clicks', 'Clics')} value={m.clicks} testid="ads-metrics-clicks" />
              <Tile label={t('market.ads.ctr', 'CTR')} value={formatBps(m.ctrBps)} testid="ads-metrics-ctr" />
              <Tile label={t('market.ads.spent', 'Dépensé')} value={formatEuros(m.spendCents)} testid="ads-metrics-spend" />
            </div>
            <div className="qzn-ads-bar" aria-hidden="true"><i style={{ width: `${used / 100}%` }} /></div>
            <p data-testid="ads-metrics-budget">{formatEuros(m.spendCents)} / {formatEuros(m.budgetTotalCents)} · {formatBps(m.budgetUsedBps)}</p>
            {m.topStreamers?.length ? (
              <ul data-testid="ads-metrics-top">
                {m.topStreamers.map((s) => (
                  <li key={s.streamerId}>
                    {t('market.ads.streamer', 'streamer #{{id}}', { id: s.streamerId })} — {t('market.ads.streamerLine', '{{n}} imp · {{amount}}', { n: s.impressions, amount: formatEuros(s.revenueGrossCents) })}
                  </li>
                ))}
              </ul>
            ) : (
              <p className="qzn-muted">{t('market.ads.noImpressions', 'Aucune impression encore enregistrée.')}</p>
            )}
          </>
        )}
      </div>
    </Dialog>
  );
}

export function AbDialog({ campaign, creatives, onClose }: { campaign: Campaign; creatives: Creative[]; onClose: () => void }) {
  const { t } = useTranslation();
  const usable = creatives.filter((c) => c.format === campaign.format);
  const ids = usable.map((c) => c.id);
  const [variants, setVariants] = useState<VariantDraft[]>(() => initialVariants(ids));
  const [busy, setBusy] = useState(false);
  const total = variantsTotal(variants);
  const edit = (i: number, patch: Partial<VariantDraft>) => setVariants((vs) => vs.map((v, j) => (j === i ? { ...v, ...patch } : v)));
  const save = async () => {
    setBusy(true);
    try {
      await adsApi.saveAbVariants(campaign.id, variants);
      showToast({ variant: 'success', title: t('market.ads.abSaved', 'Variantes A/B enregistrées') });
      onClose();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.abRefused', 'Refusé'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('market.ads.abTitle', 'A/B testing · {{name}}', { name: campaign.name })} size="lg">
      <div data-testid="ads-ab">
        {usable.length === 0 ? (
          <div data-testid="ads-ab-empty">
            <strong>{t('market.ads.abNoCreative', 'Aucune créative au bon format')}</strong>
            <p className="qzn-muted">{t('market.ads.abNoCreativeDesc', 'Soumets au moins une créative de format {{format}} avant de configurer un A/B test.', { format: formatLabel(campaign.format) })}</p>
          </div>
        ) : (
          <>
            <ul className="qzn-ads-variants" data-testid="ads-ab-variants">
              {variants.map((v, i) => (
                <li key={i} data-testid={`ads-ab-variant-${i}`}>
                  <input className="qzn-input" aria-label={t('market.ads.abLabel', 'Libellé')} value={v.label} onChange={(e) => edit(i, { label: e.target.value })} data-testid={`ads-ab-label-${i}`} />
                  <select className="qzn-input" aria-label={t('market.ads.abCreative', 'Créative')} value={v.creativeId} onChange={(e) => edit(i, { creativeId: Number(e.target.value) })} data-testid={`ads-ab-creative-${i}`}>
                    {usable.map((c) => <option key={c.id} value={c.id}>#{c.id} {c.name}</option>)}
                  </select>
                  <input className="qzn-input" type="number" min={0} max={AB_TOTAL_BPS} aria-label={t('market.ads.abWeight', 'Poids (bps)')} value={v.weightBps}
                    onChange={(e) => edit(i, { weightBps: Math.max(0, Math.trunc(Number(e.target.value) || 0)) })} data-testid={`ads-ab-weight-${i}`} />
                  <Button variant="ghost" size="sm" onClick={() => setVariants((vs) => vs.filter((_, j) => j !== i))} data-testid={`ads-ab-remove-${i}`}>{t('market.ads.abRemove', 'Retirer')}</Button>
                </li>
              ))}
            </ul>
            <p data-testid="ads-ab-total">{t('market.ads.abTotal', 'Total poids : {{total}} / 10000 bps ({{pct}}%)', { total, pct: (total / 100).toFixed(2) })}</p>
            <div className="qzn-ads-row">
              <Button variant="secondary" onClick={() => setVariants((vs) => addVariant(vs, ids))} disabled={variants.length >= 8} data-testid="ads-ab-add">{t('market.ads.abAdd', 'Variante')}</Button>
              <Button onClick={save} loading={busy} disabled={!canSaveVariants(variants)} data-testid="ads-ab-save">{t('market.ads.abSave', 'Enregistrer les variantes')}</Button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}

function Tile({ label, value, testid }: { label: string; value: ReactNode; testid: string }) {
  return (
    <div className="qzn-ads-tile" data-testid={testid}>
      <strong>{value}</strong>
      <span>{label}</span>
    </div>
  );
}

export function AdvertiserSpace() {
  const { t } = useTranslation();
  const staff = useIsStaff();
  const [advertisers, setAdvertisers] = useState<Advertiser[]>([]);
  const [catalog, setCatalog] = useState<CategoryCatalog | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [dash, setDash] = useState<AdvertiserDashboard | null>(null);
  const [campaigns, setCampaigns] = useState<Campaign[]>([]);
  const [creatives, setCreatives] = useState<Creative[]>([]);
  const [metricsOf, setMetricsOf] = useState<Campaign | null>(null);
  const [abOf, setAbOf] = useState<Campaign | null>(null);
  // An answer for an advertiser that is no longer the selected one is dropped.
  const shown = useRef<number | null>(null);

  const loadAdvertisers = useCallback(async (pick?: number) => {
    try {
      const [list, cat] = await Promise.all([adsApi.listAdvertisers(null), adsApi.categoryCatalog()]);
      setAdvertisers(list);
      setCatalog(cat);
      setSelected((cur) => pick ?? cur ?? list[0]?.id ?? null);
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.loadFailed', 'Chargement impossible'), description: errorText(err) });
    }
  }, [t]);

  const refresh = useCallback(async () => {
    if (selected === null) return;
    shown.current = selected;
    try {
      const [d, cs, cr] = await Promise.all([adsApi.dashboard(selected), adsApi.listCampaigns(selected), adsApi.listCreatives(selected)]);
      if (shown.current !== selected) return;
      setDash(d);
      setCampaigns(cs);
      setCreatives(cr);
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.refreshFailed', 'Rafraîchissement impossible'), description: errorText(err) });
    }
  }, [selected, t]);

  useEffect(() => void loadAdvertisers(), [loadAdvertisers]);
  useEffect(() => void refresh(), [refresh]);

  const act = async (c: Campaign, action: 'pause' | 'resume' | 'stop') => {
    const labels = { pause: t('market.ads.paused', 'en pause'), resume: t('market.ads.resumed', 'relancée'), stop: t('market.ads.stopped', 'arrêtée') };
    try {
      if (action === 'pause') await adsApi.pauseCampaign(c.id);
      else if (action === 'resume') await adsApi.resumeCampaign(c.id);
      else await adsApi.stopCampaign(c.id);
      showToast({ variant: 'success', title: t('market.ads.campaignAction', 'Campagne {{action}}', { action: labels[action] }) });
      await refresh();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.actionRefused', 'Action refusée'), description: errorText(err), userError: true });
    }
  };

  const review = async (a: Advertiser, approve: boolean) => {
    try {
      await adsApi.reviewAdvertiser(a.id, approve, null);
      showToast({ variant: 'success', title: approve ? t('market.ads.approved', 'Annonceur validé') : t('market.ads.rejected', 'Annonceur refusé') });
      await loadAdvertisers(a.id);
      await refresh();
    } catch (err) {
      showToast({ variant: 'danger', title: t('market.ads.actionRefused', 'Action refusée'), description: errorText(err), userError: true });
    }
  };

  const current = advertisers.find((a) => a.id === selected) ?? null;
  return (
    <div className="qzn-ads" data-testid="ads-space">
      <AdvertiserHero />
      <Onboarding onCreated={(id) => void loadAdvertisers(id)} />
      {advertisers.length > 0 && (
        <nav className="qzn-ads-advertisers" data-testid="ads-advertiser-list">
          {advertisers.map((a) => (
            <button key={a.id} type="button" aria-pressed={a.id === selected} onClick={() => setSelected(a.id)} data-testid={`ads-advertiser-${a.id}`}>
              {a.companyName} · <Status status={a.status} />
            </button>
          ))}
        </nav>
      )}
      {current && (
        <>
          {staff && current.status !== 'approved' && (
            <div className="qzn-ads-row" data-testid="ads-advertiser-review">
              <Button onClick={() => review(current, true)} data-testid="ads-advertiser-approve">{t('market.ads.approve', 'Valider l’annonceur')}</Button>
              <Button variant="danger" onClick={() => review(current, false)} data-testid="ads-advertiser-reject">{t('market.ads.reject', 'Refuser')}</Button>
            </div>
          )}
          {dash && (
            <div className="qzn-ads-tiles" data-testid="ads-dashboard">
              <Tile label={t('market.ads.tileCampaigns', 'Campagnes')} value={dash.campaignsTotal} testid="ads-tile-campaigns" />
              <Tile label={t('market.ads.tileActive', 'Actives')} value={dash.campaignsActive} testid="ads-tile-active" />
              <Tile label={t('market.ads.tilePaused', 'En pause')} value={dash.campaignsPaused} testid="ads-tile-paused" />
              <Tile label={t('market.ads.tileSpend', 'Dépenses 30j')} value={formatEuros(dash.spend30dCents)} testid="ads-tile-spend" />
              <Tile label={t('market.ads.tileImpressions', 'Impressions 30j')} value={dash.impressions30d} testid="ads-tile-impressions" />
              <Tile label={t('market.ads.tileCtr', 'CTR 30j')} value={formatBps(dash.ctr30dBps)} testid="ads-tile-ctr" />
            </div>
          )}
          <section className="qzn-ads-card">
            <h3>{t('market.ads.creatives', 'Créatives')}</h3>
            {creatives.length === 0 ? (
              <p className="qzn-muted" data-testid="ads-creatives-empty">
                {t('market.ads.noCreatives', "Aucune créative soumise. Bannière, carte sponsor ou pre-roll vidéo : chaque créative est relue par l'équipe Qu3nzo avant diffusion.")}
              </p>
            ) : (
              <ul data-testid="ads-creative-list">
                {creatives.map((c) => (
                  <li key={c.id} data-testid={`ads-creative-${c.id}`}>#{c.id} {c.name} · {formatLabel(c.format)} · <Status status={c.status} /></li>
                ))}
              </ul>
            )}
          </section>
          <section className="qzn-ads-card">
            <h3>{t('market.ads.campaigns', 'Campagnes')}</h3>
            {campaigns.length === 0 ? (
              <p className="qzn-muted" data-testid="ads-campaigns-empty">{t('market.ads.noCampaigns', 'Aucune campagne créée pour cet annonceur.')}</p>
            ) : (
              <ul data-testid="ads-campaign-list">
                {campaigns.map((c) => (
                  <li key={c.id} data-testid={`ads-campaign-${c.id}`}>
                    <span>#{c.id} {c.name} · {formatLabel(c.format)} · {formatEuros(c.budgetTotalCents)} · <Status status={c.status} /></span>
                    <span className="qzn-ads-actions">
                      <Button size="sm" variant="secondary" onClick={() => act(c, 'pause')} data-testid={`ads-campaign-pause-${c.id}`}>{t('market.ads.pause', 'Pause')}</Button>
                      <Button size="sm" variant="secondary" onClick={() => act(c, 'resume')} data-testid={`ads-campaign-resume-${c.id}`}>
                        {staff && c.status !== 'approved' && c.status !== 'paused' ? t('market.ads.approveCampaign', 'Approuver') : t('market.ads.resume', 'Relancer')}
                      </Button>
                      <Button size="sm" variant="danger" onClick={() => act(c, 'stop')} data-testid={`ads-campaign-stop-${c.id}`}>{t('market.ads.stop', 'Arrêter')}</Button>
                      <Button size="sm" variant="ghost" onClick={() => setMetricsOf(c)} data-testid={`ads-campaign-metrics-${c.id}`}>{t('market.ads.metrics', 'Métriques live')}</Button>
                      <Button size="sm" variant="ghost" onClick={() => setAbOf(c)} data-testid={`ads-campaign-ab-${c.id}`}>{t('market.ads.ab', 'A/B testing')}</Button>
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <CreativeForm advertiserId={current.id} onDone={() => void refresh()} />
          <CampaignForm advertiserId={current.id} catalog={catalog} onDone={() => void refresh()} />
        </>
      )}
      {metricsOf && <MetricsDialog campaign={metricsOf} onClose={() => setMetricsOf(null)} />}
      {abOf && <AbDialog campaign={abOf} creatives={creatives} onClose={() => setAbOf(null)} />}
    </div>
  );
}
