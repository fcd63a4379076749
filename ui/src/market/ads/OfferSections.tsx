// The maker's sponsorship offers in the streamer's "Publicités" settings: the
// offers open to the tier with their opt-in, the earnings they brought, how
// each carried offer is shown, and the passes triggered by hand.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useTier } from '../../accounts';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { adsApi, type AvailableOffer, type OfferEarnings, type PlacementSummary } from '../api';
import { formatEuros } from './money';
import { PLACEMENT_FORMATS, capReached, draftOf, hasDailyCap, minTierLabel, targetOf, type PlacementDraft } from './offers';
import { mayMonetise } from './StreamerSections';

type Message = { tone: 'success' | 'danger'; text: string } | null;

export function StreamerOffersSection() {
  const { t } = useTranslation();
  const tier = useTier();
  const allowed = mayMonetise(tier);
  const [offers, setOffers] = useState<AvailableOffer[] | null>(null);
  const [placements, setPlacements] = useState<PlacementSummary[]>([]);
  const [earnings, setEarnings] = useState<OfferEarnings | null>(null);
  const [drafts, setDrafts] = useState<Record<number, PlacementDraft>>({});
  const [message, setMessage] = useState<Message>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);

  // Each list stands alone: a failed read leaves the others shown.
  const load = useCallback(async () => {
    const [o, p, e] = await Promise.allSettled([adsApi.availableOffers(), adsApi.myPlacements(), adsApi.offerEarnings()]);
    if (!alive.current) return;
    if (o.status === 'fulfilled') setOffers(o.value);
    else setOffers((prev) => prev ?? []);
    if (p.status === 'fulfilled') {
      setPlacements(p.value);
      // A row the user is editing keeps its unsaved copy.
      setDrafts((prev) => Object.fromEntries(p.value.map((row) => [row.offerId, prev[row.offerId] ?? draftOf(row)])));
    }
    if (e.status === 'fulfilled') setEarnings(e.value);
  }, []);

  useEffect(() => {
    alive.current = true;
    if (allowed) void load();
    return () => {
      alive.current = false;
    };
  }, [allowed, load]);

  if (!allowed) return null;

  const act = async (key: string, run: () => Promise<void>) => {
    if (busy) return;
    setBusy(key);
    try {
      await run();
    } catch (err) {
      setMessage({ tone: 'danger', text: errorText(err) });
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  const toggleOptin = (o: AvailableOffer) =>
    act(`optin-${o.id}`, async () => {
      const enabling = !o.optedIn;
      await adsApi.setOfferOptin(o.id, enabling);
      const title = enabling ? t('market.offers.enabled', 'Offre activée') : t('market.offers.disabled', 'Offre retirée');
      setMessage({ tone: 'success', text: `${title} · ${o.title}` });
      showToast({ variant: 'success', title, description: o.title });
      await load();
    });

  const save = (p: PlacementSummary) =>
    act(`save-${p.offerId}`, async () => {
      const d = drafts[p.offerId] ?? draftOf(p);
      await adsApi.setPlacement({ offerId: p.offerId, ...d });
      const text = t('market.offers.placementSaved', 'Diffusion enregistrée');
      setMessage({ tone: 'success', text });
      showToast({ variant: 'success', title: text, description: p.title });
      setDrafts((prev) => {
        const next = { ...prev };
        delete next[p.offerId];
        return next;
      });
      await load();
    });

  const trigger = (p: PlacementSummary) =>
    act(`pass-${p.offerId}`, async () => {
      if (capReached(p)) {
        setMessage({ tone: 'danger', text: t('market.offers.capReached', 'Plafond quotidien atteint') });
        return;
      }
      await adsApi.triggerPass(p.offerId);
      setMessage({ tone: 'success', text: t('market.offers.passDone', 'Passage diffusé +{{amount}}', { amount: formatEuros(p.ratePassCents) }) });
      await load();
    });

  const edit = (p: PlacementSummary, change: Partial<PlacementDraft>) =>
    setDrafts((prev) => ({ ...prev, [p.offerId]: { ...(prev[p.offerId] ?? draftOf(p)), ...change } }));

  return (
    <div className="qzn-settings-section" data-testid="offers">
      <h3>{t('market.offers.available', 'Offres Qu3nzo disponibles')}</h3>
      {message && (
        <p className={`qzn-ads-message ${message.tone}`} role={message.tone === 'danger' ? 'alert' : 'status'} data-tone={message.tone} data-testid="offers-message">{message.text}</p>
      )}
      <ul className="qzn-ads-offers" data-testid="offers-available">
        {offers === null && <li className="qzn-muted">{t('market.offers.loading', 'Chargement…')}</li>}
        {offers?.length === 0 && <li className="qzn-muted" data-testid="offers-empty">{t('market.offers.none', 'Aucune offre disponible pour le moment.')}</li>}
        {offers?.map((o) => {
          const min = minTierLabel(o.minTier);
          return (
            <li key={o.id} className="qzn-ads-tile" data-testid={`offer-${o.id}`} data-opted-in={o.optedIn}>
              <strong>{o.title}</strong>
              <span className="qzn-muted">{o.advertiserName} · {o.category} · <span data-testid={`offer-${o.id}-tier`}>{min.key ? t(min.key, min.text) : min.text}</span></span>
              <span data-testid={`offer-${o.id}-rates`}>
                {t('market.offers.view', 'Visionnage')} {formatEuros(o.rateViewCents)} · {t('market.offers.pass', 'Passage')} {formatEuros(o.ratePassCents)}
              </span>
              {hasDailyCap(o.dailyCapPerStreamer) && <small data-testid={`offer-${o.id}-cap`}>{t('market.offers.cap', 'Plafond {{cap}}/jour', { cap: o.dailyCapPerStreamer })}</small>}
              {o.optedIn ? (
                <Button variant="secondary" size="sm" loading={busy === `optin-${o.id}`} disabled={busy !== null} onClick={() => toggleOptin(o)} data-testid={`offer-${o.id}-disable`}>
                  {t('market.offers.active', 'Activée')}
                </Button>
              ) : (
                <Button size="sm" loading={busy === `optin-${o.id}`} disabled={busy !== null} onClick={() => toggleOptin(o)} data-testid={`offer-${o.id}-enable`}>
                  {t('market.offers.enable', 'Diffuser')}
                </Button>
              )}
            </li>
          );
        })}
      </ul>
      {earnings && Number(earnings.totalCents) > 0 && (
        <div data-testid="offers-earnings">
          <h3>{t('market.offers.earnings', 'Gains des offres')}</h3>
          <div className="qzn-ads-tiles">
            <EarningTile label={t('market.offers.today', "Aujourd'hui")} cents={earnings.todayCents} testid="offers-earnings-today" />
            <EarningTile label={t('market.offers.week', '7 jours')} cents={earnings.weekCents} testid="offers-earnings-week" />
            <EarningTile label={t('market.offers.month', '30 jours')} cents={earnings.monthCents} testid="offers-earnings-month" />
            <EarningTile label={t('market.offers.total', 'Total')} cents={earnings.totalCents} testid="offers-earnings-total" />
          </div>
          <p className="qzn-muted" data-testid="offers-earnings-counts">
            {t('market.offers.counts', '{{views}} visionnages · {{passes}} passages', { views: earnings.viewsTotal, passes: earnings.passesTotal })}
          </p>
        </div>
      )}
      <h3>{t('market.offers.placements', 'Diffusion de mes offres')}</h3>
      <ul className="qzn-ads-offers" data-testid="offers-placements">
        {placements.length === 0 && <li className="qzn-muted" data-testid="offers-placements-empty">{t('market.offers.noPlacement', 'Active une offre pour régler sa diffusion.')}</li>}
        {placements.map((p) => {
          const d = drafts[p.offerId] ?? draftOf(p);
          const hint = PLACEMENT_FORMATS.find((f) => f.id === d.format);
          return (
            <li key={p.offerId} className="qzn-ads-tile" data-testid={`placement-${p.offerId}`}>
              <strong>{p.title}</strong>
              <label className="qzn-field">
                <span>{t('market.offers.format', 'Format')}</span>
                <select className="qzn-input" value={d.format} onChange={(e) => edit(p, { format: e.target.value as PlacementDraft['format'] })} data-testid={`placement-${p.offerId}-mode`}>
                  {PLACEMENT_FORMATS.map((f) => <option key={f.id} value={f.id}>{t(`market.offers.formats.${f.id}`, f.label)}</option>)}
                </select>
              </label>
              {hint && <small className="qzn-muted">{t(`market.offers.formatHints.${hint.id}`, hint.hint)}</small>}
              <label className="qzn-check">
                <input type="checkbox" checked={d.onStream} onChange={() => edit(p, { onStream: !d.onStream })} data-testid={`placement-${p.offerId}-stream`} />
                {t('market.offers.onStream', 'Sur mes streams')}
              </label>
              <label className="qzn-check">
                <input type="checkbox" checked={d.onVod} onChange={() => edit(p, { onVod: !d.onVod })} data-testid={`placement-${p.offerId}-vod`} />
                {t('market.offers.onVod', 'Sur mes vidéos (VOD)')}
              </label>
              <label className="qzn-field">
                <span>{t('market.offers.target', 'Objectif quotidien (0 = automatique)')}</span>
                <input className="qzn-input" type="number" step={1} value={d.dailyTarget} onChange={(e) => edit(p, { dailyTarget: targetOf(e.target.value) })} data-testid={`placement-${p.offerId}-target`} />
              </label>
              <span className="qzn-muted" data-testid={`placement-${p.offerId}-today`}>
                {hasDailyCap(p.dailyCapPerStreamer)
                  ? t('market.offers.passesCapped', "{{n}}/{{cap}} passages aujourd'hui", { n: p.passesToday, cap: p.dailyCapPerStreamer })
                  : t('market.offers.passesToday', "{{n}} passages aujourd'hui", { n: p.passesToday })}
                {' · '}
                {t('market.offers.earned', 'Gagné : {{amount}}', { amount: formatEuros(p.earnedTotalCents) })}
              </span>
              {capReached(p) && <small className="qzn-ads-cap" data-testid={`placement-${p.offerId}-cap`}>{t('market.offers.capReached', 'Plafond quotidien atteint')}</small>}
              <div className="qzn-ads-row">
                <Button size="sm" loading={busy === `save-${p.offerId}`} disabled={busy !== null} onClick={() => save(p)} data-testid={`placement-${p.offerId}-save`}>{t('market.offers.save', 'Enregistrer')}</Button>
                <Button size="sm" variant="secondary" loading={busy === `pass-${p.offerId}`} disabled={busy !== null} onClick={() => trigger(p)} data-testid={`placement-${p.offerId}-trigger`}>
                  {t('market.offers.trigger', 'Déclencher un passage')}
                </Button>
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function EarningTile({ label, cents, testid }: { label: string; cents: number; testid: string }) {
  return (
    <div className="qzn-ads-tile" data-testid={testid}>
      <strong>{formatEuros(cents)}</strong>
      <span>{label}</span>
    </div>
  );
}
