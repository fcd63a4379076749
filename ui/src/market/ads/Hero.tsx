// The advertiser space's header badge and hero. Kept apart from the space so
// the sign-in screens can show it without loading the whole space.
import { useTranslation } from 'react-i18next';
import './ads.css';

/** The header badge and hero, shared by the signed-out and signed-in space. */
export function AdvertiserHero() {
  const { t } = useTranslation();
  return (
    <header className="qzn-ads-hero">
      <span className="qzn-ads-badge">{t('market.ads.badge', 'Qu3nzo · Espace Annonceurs')}</span>
      <h1>{t('market.ads.heroTitle', 'Devenir annonceur Qu3nzo')}</h1>
      <p className="qzn-muted">
        {t('market.ads.heroText', "Catalogue d'annonceurs vérifiés · KYC obligatoire · paiement via Stripe Business côté Qu3nzo uniquement (jamais d'échange user→user).")}
      </p>
    </header>
  );
}
