// The market tab: offers received for my players, my squad (put on sale or
// withdrawn) and the other clubs' players on sale. Every action answers the
// whole market, which replaces the one shown; the club is reloaded after it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { kopaApi, type KopaMarket } from '../api';
import { failureText, initialOf } from '../rooms/lifecycle';
import { PositionBadge, type TabProps } from './parts';
import { centsOfField, digitsOnly, euros, suggestedEuros } from './format';

/** The one price or fee field open at a time. */
interface OpenField { kind: 'price' | 'fee'; playerId: number; value: string }

export function MarketTab({ leagueId, reload, onError, isOpen }: TabProps) {
  const { t } = useTranslation();
  const [market, setMarket] = useState<KopaMarket | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [field, setField] = useState<OpenField | null>(null);

  useEffect(() => {
    let on = true;
    kopaApi.market(leagueId).then(
      (m) => on && setMarket(m),
      (e: unknown) => on && setFailed(failureText(e, t('kopa.market.failed'))),
    );
    return () => {
      on = false;
    };
  }, [leagueId, t]);

  const act = async (call: () => Promise<KopaMarket>, done: string, fallback: string) => {
    if (busy) return;
    setBusy(true);
    try {
      const m = await call();
      if (!isOpen()) return;
      setMarket(m);
      setField(null);
      setMessage(t(done));
      await reload();
    } catch (e) {
      if (!isOpen()) return;
      const text = failureText(e, t(fallback));
      setMessage(text);
      onError(text);
    } finally {
      if (isOpen()) setBusy(false);
    }
  };
  const confirm = () => {
    if (!field) return;
    const cents = centsOfField(field.value);
    if (field.kind === 'price') void act(() => kopaApi.listPlayer(field.playerId, cents, true), 'kopa.market.listed', 'kopa.market.actionFailed');
    else void act(() => kopaApi.makeOffer(field.playerId, cents), 'kopa.market.sent', 'kopa.market.offerFailed');
  };

  if (!market) return <p className="qzn-muted">{failed ?? t('kopa.market.loading')}</p>;

  const fieldFor = (kind: OpenField['kind'], playerId: number) =>
    field && field.kind === kind && field.playerId === playerId ? (
      <span className="qzn-kopa-field" data-own-escape>
        <input data-testid={kind === 'price' ? 'kopa-price-input' : 'kopa-fee-input'} inputMode="numeric" autoFocus className="qzn-kopa-inline qzn-kopa-money"
          aria-label={t(kind === 'price' ? 'kopa.market.priceLabel' : 'kopa.market.feeLabel')} value={field.value}
          onChange={(e) => setField({ ...field, value: digitsOnly(e.target.value) })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') confirm();
            else if (e.key === 'Escape') setField(null);
          }} />
        <span>€</span>
        <Button size="sm" data-testid={kind === 'price' ? 'kopa-price-confirm' : 'kopa-fee-confirm'} disabled={busy} onClick={confirm}>{t('kopa.market.confirm')}</Button>
        <Button size="sm" variant="secondary" onClick={() => setField(null)}>{t('kopa.market.cancel')}</Button>
      </span>
    ) : null;

  return (
    <div className="qzn-kopa-section" data-testid="kopa-market" data-budget-cents={market.budgetCents}>
      <p><small className="qzn-muted">{t('kopa.market.budget')}</small> <strong>{euros(market.budgetCents)}</strong></p>
      {message && <p className="qzn-kopa-message" aria-live="polite" data-testid="kopa-market-message">{message}</p>}

      <h4 className="qzn-rooms-heading">{t('kopa.market.offers')}</h4>
      {market.incomingOffers.length === 0 ? (
        <p className="qzn-muted">{t('kopa.market.noOffers')}</p>
      ) : (
        <ul className="qzn-kopa-list">
          {market.incomingOffers.map((o) => (
            <li key={o.transferId} data-testid="kopa-offer" data-transfer-id={o.transferId}>
              <PositionBadge position={o.position} /> <strong>{o.playerName}</strong> <span>{o.rating}</span>
              <span className="qzn-muted">{t('kopa.market.offerFrom', { club: o.buyerClubName, manager: o.buyerManager })}</span>
              <strong>{euros(o.feeCents)}</strong>
              <Button size="sm" data-testid="kopa-offer-accept" disabled={busy}
                onClick={() => void act(() => kopaApi.respondOffer(o.transferId, true), 'kopa.market.concluded', 'kopa.market.actionFailed')}>
                {t('kopa.market.accept')}
              </Button>
              <Button size="sm" variant="secondary" data-testid="kopa-offer-refuse" disabled={busy}
                onClick={() => void act(() => kopaApi.respondOffer(o.transferId, false), 'kopa.market.refused', 'kopa.market.actionFailed')}>
                {t('kopa.market.refuse')}
              </Button>
            </li>
          ))}
        </ul>
      )}

      <h4 className="qzn-rooms-heading">{t('kopa.market.mine')}</h4>
      {market.mySquad.length === 0 ? (
        <p className="qzn-muted">{t('kopa.market.mineEmpty')}</p>
      ) : (
        <ul className="qzn-kopa-list">
          {market.mySquad.map((p) => (
            <li key={p.id} data-testid="kopa-market-mine" data-player-id={p.id} data-for-sale={p.forSale ? 'true' : 'false'}>
              <PositionBadge position={p.position} /> <strong>{p.name}</strong> <span>{p.rating}</span>
              {p.forSale ? (
                <>
                  <span>{t('kopa.market.forSale', { price: euros(p.askingPriceCents) })}</span>
                  <Button size="sm" variant="secondary" data-testid="kopa-unlist" disabled={busy}
                    onClick={() => void act(() => kopaApi.listPlayer(p.id, 0, false), 'kopa.market.unlisted', 'kopa.market.actionFailed')}>
                    {t('kopa.market.unlist')}
                  </Button>
                </>
              ) : (
                fieldFor('price', p.id) ?? (
                  <Button size="sm" data-testid="kopa-sell" disabled={busy}
                    onClick={() => setField({ kind: 'price', playerId: p.id, value: suggestedEuros(p.askingPriceCents, p.rating) })}>
                    {t('kopa.market.sell')}
                  </Button>
                )
              )}
            </li>
          ))}
        </ul>
      )}

      <h4 className="qzn-rooms-heading">{t('kopa.market.listings')}</h4>
      {market.listings.length === 0 ? (
        <p className="qzn-muted">{t('kopa.market.noListings')}</p>
      ) : (
        <ul className="qzn-kopa-list">
          {market.listings.map((l) => (
            <li key={l.player.id} data-testid="kopa-listing" data-player-id={l.player.id}>
              {l.avatarUrl ? <img className="qzn-kopa-avatar-sm" src={l.avatarUrl} alt="" /> : <span className="qzn-rooms-initial" aria-hidden>{initialOf(l.manager)}</span>}
              <PositionBadge position={l.player.position} /> <strong>{l.player.name}</strong> <span>{l.player.rating}</span>
              <span className="qzn-muted">{t('kopa.market.listingLine', { club: l.clubName, age: l.player.age })}</span>
              <strong>{euros(l.player.askingPriceCents)}</strong>
              {market.budgetCents < l.player.askingPriceCents && <small className="qzn-kopa-warn">{t('kopa.market.tooExpensive')}</small>}
              {fieldFor('fee', l.player.id) ?? (
                <Button size="sm" data-testid="kopa-offer-open" disabled={busy}
                  onClick={() => setField({ kind: 'fee', playerId: l.player.id, value: suggestedEuros(l.player.askingPriceCents, l.player.rating) })}>
                  {t(l.alreadyOffered ? 'kopa.market.reviewOffer' : 'kopa.market.offer')}
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
