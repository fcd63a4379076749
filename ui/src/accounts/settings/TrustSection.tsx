// Settings › Trust: the trust score and the validated infractions.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { accountsApi, type Infraction } from '../api';
import { useNavigationStore } from '../../shell/stores/navigation';
import { usePermissionsStore } from '../stores/permissions';

/** The way to the verification screen: asking for the Official tier, or
 *  for staff, reviewing the requests. */
function VerificationEntry() {
  const { t } = useTranslation();
  const tier = usePermissionsStore((s) => s.tier);
  const staff = usePermissionsStore((s) => s.staffRole !== null);
  const open = () => useNavigationStore.getState().actions.setMainView('verifications');
  if (!staff && (tier === 'official' || tier === 'owner')) return null;
  return (
    <div className="qzn-settings-row">
      <Button size="sm" variant="secondary" onClick={open} data-testid="open-verifications">{staff ? t('verifications.openAdmin') : t('verifications.openFromTrust')}</Button>
    </div>
  );
}

export function TrustSection() {
  const { t } = useTranslation();
  const score = usePermissionsStore((s) => s.trustScore);
  const [infractions, setInfractions] = useState<Infraction[]>([]);
  const [error, setError] = useState<string | null>(null);
  const load = () =>
    accountsApi.trust().then(
      (v) => {
        setError(null);
        usePermissionsStore.getState().actions.setTrustScore(v.trust_score);
        setInfractions(v.infractions);
      },
      (e) => setError(errorText(e)),
    );
  useEffect(() => {
    void load();
  }, []);
  const [label, colour] = score >= 70 ? [t('trustSettings.excellent', 'Excellent'), 'var(--color-accent, #00ff9d)'] : score >= 40 ? [t('trustSettings.correct', 'Correct'), '#f59e0b'] : [t('trustSettings.weak', 'Faible — risque de restriction'), '#ef4444'];
  return (
    <div className="qzn-settings-section" data-testid="settings-trust">
      <div className="qzn-settings-row"><strong style={{ color: colour }}>{score} / 100</strong> <span>{label}</span> <Button size="sm" variant="ghost" onClick={load}>{t('trustSettings.refresh', 'Rafraîchir')}</Button></div>
      <div className="qzn-trust-bar"><i style={{ width: `${score}%`, background: colour }} /></div>
      <VerificationEntry />
      {error ? <p role="alert">{error}</p> : infractions.length === 0 ? (
        <EmptyState title={t('trustSettings.noInfractions', 'Aucune infraction · profil clean')} description={t('trustSettings.noInfractionsDesc', 'Rien à signaler. Continue comme ça.')} />
      ) : (
        <ul>
          {infractions.map((f, i) => (
            <li key={i}>
              <strong>{f.category}</strong> · {f.content_kind} — {t('trustSettings.validatedOn', 'Validée le {{date}}', { date: f.resolved_at ?? '' })}
              <p>{f.reason}</p>
              {f.resolution_note ? <small>{t('trustSettings.staffNote', 'Note staff : {{note}}', { note: f.resolution_note })}</small> : null}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
