// The stadium tab: the stadium's cards, the ticket price slider, the
// upgrade to the next level and the club's ledger.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatNumber } from '../../shell/i18n/time';
import { Button } from '../../shell/kit';
import { kopaApi, type KopaFinances } from '../api';
import { failureText } from '../rooms/lifecycle';
import type { TabProps } from './parts';
import { clampPercent, euros } from './format';

export const TICKET_MAX_CENTS = 20000;
export const TICKET_STEP_CENTS = 500;
const REASONS = ['ticket', 'wage', 'stadium', 'transfer_in', 'transfer_out'];

/** The upgrade is offered below the top level while the budget covers the
 *  next level's cost (an unknown cost does not block it). */
export function canUpgrade(f: KopaFinances): boolean {
  if (f.club.stadiumLevel >= f.maxLevel) return false;
  return f.nextUpgradeCostCents === null || f.club.budgetCents >= f.nextUpgradeCostCents;
}

export function StadiumTab({ leagueId, reload, onError, isOpen }: TabProps) {
  const { t } = useTranslation();
  const [fin, setFin] = useState<KopaFinances | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [price, setPrice] = useState(0);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const take = (f: KopaFinances) => {
    setFin(f);
    setPrice(f.club.ticketPriceCents);
  };
  useEffect(() => {
    let on = true;
    kopaApi.finances(leagueId).then(
      (f) => on && take(f),
      (e: unknown) => on && setFailed(failureText(e, t('kopa.stadium.failed'))),
    );
    return () => {
      on = false;
    };
  }, [leagueId, t]);

  if (!fin) return <p className="qzn-muted">{failed ?? t('kopa.stadium.loading')}</p>;
  const { club } = fin;
  const atMax = club.stadiumLevel >= fin.maxLevel;

  const act = async (call: () => Promise<KopaFinances>, done: (f: KopaFinances) => string, fallback: string) => {
    if (busy) return;
    setBusy(true);
    try {
      const f = await call();
      if (!isOpen()) return;
      take(f);
      setMessage(done(f));
      await reload();
    } catch (e) {
      if (isOpen()) onError(failureText(e, t(fallback)));
    } finally {
      if (isOpen()) setBusy(false);
    }
  };
  const savePrice = () =>
    void act(() => kopaApi.setTicketPrice(club.id, price), (f) => t('kopa.stadium.priceSet', { price: euros(f.club.ticketPriceCents) }), 'kopa.stadium.priceFailed');
  const upgrade = () =>
    void act(() => kopaApi.upgradeStadium(club.id), (f) => t('kopa.stadium.upgraded', { level: f.club.stadiumLevel, capacity: formatNumber(f.capacity) }),
      'kopa.stadium.upgradeFailed');

  return (
    <div className="qzn-kopa-section" data-testid="kopa-stadium">
      <div className="qzn-kopa-cards">
        <div className="qzn-kopa-card"><small>{t('kopa.stadium.stadium')}</small><strong data-testid="kopa-stadium-level">{t('kopa.stadium.level', { level: club.stadiumLevel, max: fin.maxLevel })}</strong></div>
        <div className="qzn-kopa-card"><small>{t('kopa.stadium.capacity')}</small><strong data-testid="kopa-capacity">{t('kopa.stadium.capacityValue', { n: formatNumber(fin.capacity) })}</strong></div>
        <div className="qzn-kopa-card"><small>{t('kopa.stadium.budget')}</small><strong>{euros(club.budgetCents)}</strong></div>
        <div className="qzn-kopa-card"><small>{t('kopa.stadium.fans')}</small><strong>{t('kopa.stadium.percent', { n: clampPercent(club.fanHappiness) })}</strong></div>
      </div>
      {message && <p className="qzn-kopa-message" aria-live="polite">{message}</p>}

      <h4 className="qzn-rooms-heading">{t('kopa.stadium.ticket')} · {price === 0 ? t('kopa.stadium.free') : euros(price)}</h4>
      <div className="qzn-kopa-slider">
        <small>{t('kopa.stadium.free')}</small>
        <input type="range" data-testid="kopa-ticket-slider" min={0} max={TICKET_MAX_CENTS} step={TICKET_STEP_CENTS} value={price}
          aria-label={t('kopa.stadium.ticket')} onChange={(e) => setPrice(Number(e.target.value))} />
        <small>{t('kopa.stadium.maxPrice')}</small>
      </div>
      <p className="qzn-muted">{t('kopa.stadium.ticketHint')}</p>
      <Button data-testid="kopa-ticket-confirm" disabled={busy || price === club.ticketPriceCents} onClick={savePrice}>
        {price === club.ticketPriceCents ? t('kopa.stadium.priceSaved') : t('kopa.stadium.confirmPrice')}
      </Button>

      <h4 className="qzn-rooms-heading">{t('kopa.stadium.upgrade')}</h4>
      {atMax ? (
        <p className="qzn-muted">{t('kopa.stadium.atMax')}</p>
      ) : (
        <p>
          {fin.nextUpgradeCostCents !== null && <strong>{t('kopa.stadium.cost', { cost: euros(fin.nextUpgradeCostCents) })} </strong>}
          <span>{t('kopa.stadium.upgradeLine', { n: club.stadiumLevel + 1 })}</span>
        </p>
      )}
      <Button data-testid="kopa-upgrade" disabled={busy || !canUpgrade(fin)} onClick={upgrade}>
        {atMax ? t('kopa.stadium.maxLevel') : t('kopa.stadium.upgrade')}
      </Button>

      <h4 className="qzn-rooms-heading">{t('kopa.stadium.ledger')}</h4>
      {fin.ledger.length === 0 ? (
        <p className="qzn-muted">{t('kopa.stadium.ledgerEmpty')}</p>
      ) : (
        <ul className="qzn-kopa-list">
          {fin.ledger.map((r) => (
            <li key={r.id} data-testid="kopa-ledger-row" data-reason={r.reason}>
              <span className={r.deltaCents >= 0 ? 'qzn-kopa-plus' : 'qzn-kopa-minus'} aria-hidden>{r.deltaCents >= 0 ? '▲' : '▼'}</span>
              <span>{REASONS.includes(r.reason) ? t(`kopa.stadium.reasons.${r.reason}`) : r.reason}</span>
              <small className="qzn-muted">{r.createdAt}</small>
              <strong className={r.deltaCents >= 0 ? 'qzn-kopa-plus' : 'qzn-kopa-minus'}>{`${r.deltaCents >= 0 ? '+' : '−'}${euros(Math.abs(r.deltaCents))}`}</strong>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
