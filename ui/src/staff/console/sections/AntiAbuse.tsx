// "Anti-Abuse": aggregate figures of the bot defence, never a named account.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, Spinner } from '../../../shell/kit';
import { moderationApi, type AntiAbuseMetrics } from '../../api';
import { scoreBands } from '../abuse';
import type { SectionProps } from '../sectionMap';
import './sections.css';

export function AntiAbuseSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [m, setM] = useState<AntiAbuseMetrics | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = () => {
    moderationApi.antiAbuse().then((x) => { setM(x); setError(null); }, (e: unknown) => setError(errorText(e)));
  };
  useEffect(load, []);
  const bands = scoreBands(m?.bot_score_distribution);
  const max = Math.max(1, ...(m?.bot_score_distribution ?? []));
  return (
    <div>
      <h2>{t('adminShell.sec.antiabuse.label')}</h2>
      <p className="qzn-muted">{t('adminAbuse.aggregates')}</p>
      <Button size="sm" variant="ghost" onClick={load}>{t('adminLists.refresh')}</Button>
      {error ? <p role="alert" className="qzn-admin-error">{error}</p> : !m ? <Spinner /> : (
        <>
          <div className="qzn-admin-row" data-testid="admin-abuse-figures">
            <span className="qzn-admin-pill">{t('adminAbuse.shadowbanned')} {m.shadowbanned_total}</span>
            <span className="qzn-admin-pill">{t('adminAbuse.review')} {m.flagged_for_review}</span>
            <span className="qzn-admin-pill">{t('adminAbuse.sybil')} {m.active_sybil_rings}</span>
            <span className="qzn-admin-pill">{t('adminAbuse.honeypots')} {m.honeypots_hit_7d} ({((m.honeypot_hit_rate_7d ?? 0) * 100).toFixed(1)} %)</span>
            <span className="qzn-admin-pill">{t('adminAbuse.signups')} {m.signups_7d}</span>
          </div>
          <div className="qzn-admin-card">
            <h4>{t('adminAbuse.distribution')}</h4>
            <p>{t('adminAbuse.band.healthy')} {bands.healthy} · {t('adminAbuse.band.review')} {bands.review} · {t('adminAbuse.band.critical')} {bands.critical}</p>
            {(m.bot_score_distribution ?? []).map((n, i) => (
              <div key={i} className="qzn-admin-row">
                <span className="qzn-muted">{i === 10 ? '100' : `${i * 10}–${i * 10 + 9}`}</span>
                <div className="qzn-admin-bar" style={{ flex: 1 }}><span style={{ width: `${(n / max) * 100}%` }} /></div>
                <span>{n}</span>
              </div>
            ))}
          </div>
          <div className="qzn-admin-card">
            <h4>{t('adminAbuse.topSignals')}</h4>
            {(m.top_signals_7d ?? []).length === 0 ? <p className="qzn-muted">{t('adminAbuse.noSignals')}</p> : (
              <ul className="qzn-admin-list">{m.top_signals_7d.map((s) => <li key={s.signal_type}>{s.signal_type} · {s.count}</li>)}</ul>
            )}
          </div>
        </>
      )}
    </div>
  );
}
