// Settings › Abonnement: the two paid plans through the payments service.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { payments } from '../../market/payments';
import { accountsApi } from '../api';
import { normaliseTier, usePermissionsStore } from '../stores/permissions';

const PLANS = [
  { tier: 'contributor', label: 'Contributeur', emoji: '⚡', price: '4,99 €/mois', features: ["Uploads jusqu'à 1 Go", 'Multistream natif', 'Grands groupes (250+ membres)', 'Épingler des messages dans tes salons', 'Fonctions bêta'] },
  { tier: 'official', label: 'Officiel', emoji: '🛡️', price: '9,99 €/mois', features: ['Badge Officiel vérifié', 'Monétisation des streams (objectifs de subs, dons)', 'Sondages et événements publics', 'Tout Contributeur', 'Aucun pouvoir de modération'] },
];

type Status = Awaited<ReturnType<typeof payments.subscriptionStatus>>;
const frenchDate = (v: string | number | null) => {
  if (v === null || v === '') return '—';
  const n = typeof v === 'number' ? v : Number(v);
  const d = Number.isFinite(n) ? new Date(n * 1000) : new Date(String(v));
  return Number.isNaN(d.getTime()) ? '—' : d.toLocaleDateString('fr-FR', { day: '2-digit', month: 'long', year: 'numeric' });
};

export function SubscriptionSection() {
  const token = useAuthStore((s) => s.token);
  const tier = usePermissionsStore((s) => s.tier);
  const [status, setStatus] = useState<Status | null>(null);
  const load = useCallback(() => {
    if (!token) return;
    payments.subscriptionStatus(token).then((s) => {
      setStatus(s);
      usePermissionsStore.getState().actions.setSubscriptionActive(s.active);
    }, () => undefined);
    accountsApi.tier().then((t) => Array.isArray(t) && usePermissionsStore.getState().actions.setTier(normaliseTier(t[0])), () => undefined);
  }, [token]);
  useEffect(() => {
    load();
    window.addEventListener('focus', load);
    return () => window.removeEventListener('focus', load);
  }, [load]);
  const needSession = () => showToast({ variant: 'warning', title: 'Connexion requise', description: "Reconnecte-toi pour t'abonner." });
  const subscribe = async (plan: string) => {
    if (!token) return needSession();
    try {
      await payments.subscribePlatform(token, plan);
      showToast({ title: 'Page de paiement ouverte', description: "Termine l'abonnement dans ton navigateur." });
    } catch (e) {
      showToast({ variant: 'danger', title: 'Abonnement impossible', description: errorText(e), userError: true });
    }
  };
  const cancel = async () => {
    if (!token) return needSession();
    if (!(await askConfirmation("Annuler l'abonnement ?", { title: "Annuler l'abonnement", okLabel: "Annuler l'abonnement", cancelLabel: 'Garder mon abonnement', kind: 'warning' }))) return;
    try {
      const end = await payments.cancelSubscription(token);
      showToast({ title: 'Abonnement annulé', description: end ? `Tu gardes ton accès jusqu'au ${frenchDate(end)}, puis retour en Normal.` : 'Ton abonnement ne sera pas renouvelé.' });
      load();
    } catch (e) {
      showToast({ variant: 'danger', title: 'Annulation impossible', description: errorText(e), userError: true });
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="settings-subscription">
      {status?.active && (
        <div className="qzn-plan" data-active="true">
          <strong>{PLANS.find((p) => p.tier === status.tier)?.label ?? status.tier}</strong>
          {status.status === 'past_due' && <span> · Paiement en attente</span>}
          {status.cancelAtPeriodEnd && <span> · Annulation programmée</span>}
          <p>Abonné depuis le {frenchDate(status.startedAt)}</p>
          <p>{status.cancelAtPeriodEnd ? 'Se termine le' : 'Prochain versement le'} {frenchDate(status.currentPeriodEnd)}</p>
        </div>
      )}
      <div className="qzn-plans">
        {PLANS.map((p) => {
          const active = tier === p.tier || (p.tier === 'contributor' && tier === 'official');
          return (
            <div key={p.tier} className="qzn-plan" data-active={active}>
              <h3>{p.emoji} {p.label}</h3>
              <strong>{p.price}</strong>
              <ul>{p.features.map((f) => <li key={f}>{f}</li>)}</ul>
              {active ? <span>Actif</span> : <Button size="sm" onClick={() => subscribe(p.tier)}>S'abonner à {p.label}</Button>}
            </div>
          );
        })}
      </div>
      {tier !== 'normal' && <Button variant="ghost" onClick={cancel}>Repasser en Normal</Button>}
    </div>
  );
}
