// "Intégrité · Anti-Cheat": the practice integrity checks of this device,
// the incidents they and the practice matches raised, appeals and the
// simulation switch.
import { useTranslation } from 'react-i18next';
import { ShieldAlert, ShieldCheck, Trash2 } from 'lucide-react';
import { Button, EmptyState } from '../../shell/kit';
import { usePermissionsStore } from '../../accounts';
import { CHECKS } from './data';
import { appliedTrust, useIntegrityStore, type Incident } from './integrity';
import { PracticeNotice, useAgo, useNow } from './parts';
import { fr } from './texts';
import './matchmaking.css';

const T = fr.anticheat;

function IncidentRow({ incident, now }: { incident: Incident; now: number }) {
  const { t } = useTranslation();
  const agoText = useAgo();
  const { dismissIncident, resolveIncident } = useIntegrityStore((s) => s.actions);
  return (
    <li className={`qzn-ac-incident qzn-ac-${incident.severity}`} data-testid="ac-incident" data-kind={incident.kind} data-status={incident.status} data-id={incident.id}>
      <div className="qzn-mm-row">
        <strong>{t(`anticheat.kinds.${incident.kind}`, T.kinds[incident.kind])}</strong>
        <span className="qzn-ac-sev">{t(`anticheat.severities.${incident.severity}`, T.severities[incident.severity])}</span>
        <span className="qzn-mm-muted">{incident.game === 'global' ? t('anticheat.global', T.global) : incident.game.toUpperCase()}</span>
        <span className="qzn-mm-muted">{agoText(incident.timestamp, now)}</span>
        <span className="qzn-ac-status">{t(`anticheat.statuses.${incident.status}`, T.statuses[incident.status])}</span>
      </div>
      <p className="qzn-ac-reason">{incident.reason}</p>
      {incident.detail && <p className="qzn-mm-muted">{incident.detail}</p>}
      <div className="qzn-mm-row">
        <span className="qzn-ac-badge">{t('anticheat.trustBadge', T.trustBadge, { n: incident.trustImpact })}</span>
        {incident.banDays > 0 && <span className="qzn-ac-badge qzn-ac-ban">{t('anticheat.banBadge', T.banBadge, { days: incident.banDays })}</span>}
        {incident.status === 'pending' && (
          <>
            <Button size="sm" variant="secondary" onClick={() => dismissIncident(incident.id)} data-testid="ac-appeal">{t('anticheat.appeal', T.appeal)}</Button>
            <Button size="sm" variant="ghost" onClick={() => resolveIncident(incident.id)} data-testid="ac-confirm">{t('anticheat.confirm', T.confirm)}</Button>
          </>
        )}
      </div>
    </li>
  );
}

export function AntiCheat() {
  const { t } = useTranslation();
  const { phase, lastScan, progress, incidents, simulateFlagged, actions } = useIntegrityStore();
  const trust = usePermissionsStore((s) => s.trustScore);
  const now = useNow(30_000);
  const agoText = useAgo();
  const shown = phase === 'scanning' ? progress : lastScan?.results ?? [];
  const phaseText = phase === 'clean' ? t('anticheat.clean', T.clean) : phase === 'flagged' ? t('anticheat.flagged', T.flagged) : phase === 'scanning' ? t('anticheat.scanning', T.scanning) : t('anticheat.idle', T.idle);
  const pending = incidents.filter((i) => i.status === 'pending').length;
  return (
    <div className="qzn-mm" data-testid="anticheat-screen" data-phase={phase}>
      <header className="qzn-mm-head">
        <h2>{phase === 'flagged' ? <ShieldAlert size={18} /> : <ShieldCheck size={18} />} {t('anticheat.title', T.title)}</h2>
        <p className={`qzn-mm-phase qzn-mm-int-${phase}`} data-testid="ac-phase">{phaseText}</p>
      </header>
      <PracticeNotice />
      <section className="qzn-ac-counters">
        <div><span>{t('anticheat.incidents', T.incidents)}</span><strong data-testid="ac-count">{incidents.length}</strong><small>{t('anticheat.pending', T.pending)} : {pending}</small></div>
        <div><span>{t('anticheat.applied', T.applied)}</span><strong data-testid="ac-applied">{appliedTrust(incidents)}</strong></div>
        <div><span>{t('anticheat.trust', T.trust)}</span><strong data-testid="ac-trust">{trust}</strong></div>
        <div>
          <span>{t('anticheat.lastScan', T.lastScan)}</span>
          <strong>{lastScan ? agoText(lastScan.scannedAt, now) : t('anticheat.never', T.never)}</strong>
          {lastScan && <small className="qzn-ac-fp" data-testid="ac-fingerprint">{lastScan.fingerprint}</small>}
        </div>
      </section>
      <section className="qzn-mm-panel" data-testid="ac-checks">
        <div className="qzn-mm-row qzn-mm-between">
          <h3>{t('anticheat.checks', T.checks)}</h3>
          <Button size="sm" variant="secondary" disabled={phase === 'scanning'} onClick={() => void actions.runIntegrityScan()} data-testid="ac-rescan">{t('anticheat.rescan', T.rescan)}</Button>
        </div>
        <ul className="qzn-ac-checks">
          {CHECKS.map((c) => {
            const r = shown.find((x) => x.id === c.id);
            const state = r ? (r.ok ? 'ok' : 'fail') : 'wait';
            return (
              <li key={c.id} data-testid="ac-check" data-check={c.id} data-state={state}>
                <div>
                  <strong>{t(`anticheat.checkList.${c.id}.label`, c.label)}</strong>
                  <small className="qzn-mm-muted">{t(`anticheat.checkList.${c.id}.desc`, c.description)}</small>
                  {r && !r.ok && <small className="qzn-ac-fail">{r.detail}</small>}
                </div>
                <span className={`qzn-ac-state qzn-ac-state-${state}`}>
                  {state === 'ok' ? t('anticheat.checkOk', T.checkOk) : state === 'fail' ? t('anticheat.checkFail', T.checkFail) : t('anticheat.checkWait', T.checkWait)}
                </span>
              </li>
            );
          })}
        </ul>
        <label className="qzn-ac-switch">
          <input type="checkbox" checked={simulateFlagged} onChange={(e) => actions.setSimulateFlagged(e.target.checked)} data-testid="ac-simulate" />
          <span>{t('anticheat.simulate', T.simulate)}</span>
          <small className="qzn-mm-muted">{t('anticheat.simulateHint', T.simulateHint)}</small>
        </label>
      </section>
      <section className="qzn-mm-panel" data-testid="ac-history">
        <div className="qzn-mm-row qzn-mm-between">
          <h3>{t('anticheat.history', T.history)}</h3>
          {incidents.length > 0 && <Button size="sm" variant="ghost" leftIcon={<Trash2 size={13} />} onClick={actions.clearAll} data-testid="ac-clear">{t('anticheat.clearAll', T.clearAll)}</Button>}
        </div>
        {incidents.length === 0 ? (
          <EmptyState icon={<ShieldCheck size={28} />} title={t('anticheat.none', T.none)} description={t('anticheat.noneDesc', T.noneDesc)} />
        ) : (
          <ul className="qzn-ac-incidents">
            {incidents.map((i) => <IncidentRow key={i.id} incident={i} now={now} />)}
          </ul>
        )}
      </section>
    </div>
  );
}
