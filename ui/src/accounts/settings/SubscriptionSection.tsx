// Settings › Abonnement: the two paid plans through the payments service.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { accountsApi } from '../api';
import { normaliseTier, usePermissionsStore } from '../stores/permissions';
import { platformSubscription, type SubscriptionStatus as Status } from '../subscription';
import { formatDate } from '../../shell/i18n/time';

// The plans' texts are French here and shown through the dictionaries
// (`subscriptionSettings.plans.<tier>`), the feature keys in the same order.
const PLANS = [
  {
    tier: 'contributor', label: 'Contributeur', emoji: '⚡', price: '4,99 €/mois',
    features: [['uploads', "Uploads jusqu'à 1 Go"], ['multistream', 'Multistream natif'], ['bigGroups', 'Grands groupes (250+ membres)'], ['pins', 'Épingler des messages dans tes salons'], ['beta', 'Fonctions bêta']],
  },
  {
    tier: 'official', label: 'Officiel', emoji: '🛡️', price: '9,99 €/mois',
    features: [['badge', 'Badge Officiel vérifié'], ['monetise', 'Monétisation des streams (objectifs de subs, dons)'], ['polls', 'Sondages et événements publics'], ['all', 'Tout Contributeur'], ['noModeration', 'Aucun pouvoir de modération']],
  },
] as const;

const frenchDate = (v: string | number | null) => {
  if (v === null || v === '') return '—';
  const n = typeof v === 'number' ? v : Number(v);
  const d = Number.isFinite(n) ? new Date(n * 1000) : new Date(String(v));
  return Number.isNaN(d.getTime()) ? '—' : formatDate(d, { day: '2-digit', month: 'long', year: 'numeric' });
};

export function SubscriptionSection() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const tier = usePermissionsStore((s) => s.tier);
  const [status, setStatus] = useState<Status | null>(null);
  // A plan's name; a tier the client does not know is named as the back end wrote it.
  const planName = (tier: string | null) => {
    const plan = PLANS.find((p) => p.tier === tier);
    return plan ? t(`tierhub.tiers.${plan.tier}`, plan.label) : tier;
  };
  const load = useCallback(() => {
    if (!token) return;
    platformSubscription().status(token).then((s) => {
      setStatus(s);
      usePermissionsStore.getState().actions.setSubscriptionActive(s.active);
    }, () => undefined);
    accountsApi.tier().then(([tier]) => usePermissionsStore.getState().actions.setTier(normaliseTier(tier)), () => undefined);
  }, [token]);
  useEffect(() => {
    load();
    window.addEventListener('focus', load);
    return () => window.removeEventListener('focus', load);
  }, [load]);
  const needSession = () => showToast({ variant: 'warning', title: t('subscriptionSettings.signInTitle', 'Connexion requise'), description: t('subscriptionSettings.signInText', "Reconnecte-toi pour t'abonner.") });
  const subscribe = async (plan: string) => {
    if (!token) return needSession();
    try {
      await platformSubscription().subscribe(token, plan);
      showToast({ title: t('subscriptionSettings.checkoutOpen', 'Page de paiement ouverte'), description: t('subscriptionSettings.checkoutText', "Termine l'abonnement dans ton navigateur.") });
    } catch (e) {
      showToast({ variant: 'danger', title: t('subscriptionSettings.subscribeFailed', 'Abonnement impossible'), description: errorText(e), userError: true });
    }
  };
  const cancel = async () => {
    if (!token) return needSession();
    const cancelLabel = t('subscriptionSettings.cancel', "Annuler l'abonnement");
    if (!(await askConfirmation(t('subscriptionSettings.cancelAsk', "Annuler l'abonnement ?"), { title: cancelLabel, okLabel: cancelLabel, cancelLabel: t('subscriptionSettings.keep', 'Garder mon abonnement'), kind: 'warning' }))) return;
    try {
      const end = await platformSubscription().cancel(token);
      showToast({ title: t('subscriptionSettings.cancelled', 'Abonnement annulé'), description: end ? t('subscriptionSettings.accessUntil', "Tu gardes ton accès jusqu'au {{date}}, puis retour en Normal.", { date: frenchDate(end) }) : t('subscriptionSettings.notRenewed', 'Ton abonnement ne sera pas renouvelé.') });
      load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('subscriptionSettings.cancelFailed', 'Annulation impossible'), description: errorText(e), userError: true });
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="settings-subscription">
      {status?.active && (
        <div className="qzn-plan" data-active="true">
          <strong>{planName(status.tier)}</strong>
          {status.status === 'past_due' && <span> · {t('subscriptionSettings.pastDue', 'Paiement en attente')}</span>}
          {status.cancelAtPeriodEnd && <span> · {t('subscriptionSettings.cancelling', 'Annulation programmée')}</span>}
          <p>{t('subscriptionSettings.since', 'Abonné depuis le {{date}}', { date: frenchDate(status.startedAt) })}</p>
          <p>{status.cancelAtPeriodEnd ? t('subscriptionSettings.endsOn', 'Se termine le {{date}}', { date: frenchDate(status.currentPeriodEnd) }) : t('subscriptionSettings.nextPayment', 'Prochain versement le {{date}}', { date: frenchDate(status.currentPeriodEnd) })}</p>
        </div>
      )}
      <div className="qzn-plans">
        {PLANS.map((p) => {
          const active = tier === p.tier || (p.tier === 'contributor' && tier === 'official');
          return (
            <div key={p.tier} className="qzn-plan" data-active={active}>
              <h3>{p.emoji} {planName(p.tier)}</h3>
              <strong>{t(`subscriptionSettings.plans.${p.tier}.price`, p.price)}</strong>
              <ul>{p.features.map(([key, text]) => <li key={key}>{t(`subscriptionSettings.plans.${p.tier}.${key}`, text)}</li>)}</ul>
              {active ? <span>{t('subscriptionSettings.active', 'Actif')}</span> : <Button size="sm" onClick={() => subscribe(p.tier)}>{t('subscriptionSettings.subscribe', "S'abonner à {{plan}}", { plan: planName(p.tier) })}</Button>}
            </div>
          );
        })}
      </div>
      {tier !== 'normal' && <Button variant="ghost" onClick={cancel}>{t('subscriptionSettings.backToNormal', 'Repasser en Normal')}</Button>}
    </div>
  );
}
