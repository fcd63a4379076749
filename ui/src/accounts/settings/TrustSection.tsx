// Settings › Trust: the trust score and the validated infractions.
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { accountsApi } from '../api';
import { usePermissionsStore } from '../stores/permissions';

type Row = Record<string, unknown>;

export function TrustSection() {
  const score = usePermissionsStore((s) => s.trustScore);
  const [infractions, setInfractions] = useState<Row[]>([]);
  const [error, setError] = useState<string | null>(null);
  const load = () =>
    accountsApi.trust().then(
      (v) => {
        setError(null);
        if (typeof v?.trust_score === 'number') usePermissionsStore.getState().actions.setTrustScore(v.trust_score);
        setInfractions(Array.isArray(v?.infractions) ? (v.infractions as Row[]) : []);
      },
      (e) => setError(errorText(e)),
    );
  useEffect(() => {
    void load();
  }, []);
  const [label, colour] = score >= 70 ? ['Excellent', 'var(--color-accent, #00ff9d)'] : score >= 40 ? ['Correct', '#f59e0b'] : ['Faible — risque de restriction', '#ef4444'];
  return (
    <div className="qzn-settings-section" data-testid="settings-trust">
      <div className="qzn-settings-row"><strong style={{ color: colour }}>{score} / 100</strong> <span>{label}</span> <Button size="sm" variant="ghost" onClick={load}>Rafraîchir</Button></div>
      <div className="qzn-trust-bar"><i style={{ width: `${score}%`, background: colour }} /></div>
      {error ? <p role="alert">{error}</p> : infractions.length === 0 ? (
        <EmptyState title="Aucune infraction · profil clean" description="Rien à signaler. Continue comme ça." />
      ) : (
        <ul>
          {infractions.map((f, i) => (
            <li key={i}>
              <strong>{String(f.category ?? '')}</strong> · {String(f.content_kind ?? '')} — Validée le {String(f.validated_at ?? '')}
              <p>{String(f.reason ?? '')}</p>
              {f.staff_note ? <small>Note staff : {String(f.staff_note)}</small> : null}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
