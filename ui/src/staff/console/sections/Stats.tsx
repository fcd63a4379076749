// "Statistiques": activity figures (DAU/WAU/MAU, trend, tiers, page ×
// feature) and per-user journeys.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, Spinner } from '../../../shell/kit';
import { activity as activityApi, type ActiveUser, type ActivityBreakdown, type ActivityUserDetail } from '../../../social/api';
import type { SectionProps } from '../sectionMap';
import './sections.css';


function Overview() {
  const { t } = useTranslation();
  const [data, setData] = useState<{ day: ActivityBreakdown; week: ActivityBreakdown; month: ActivityBreakdown } | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    Promise.all([24, 168, 720].map((h) => activityApi.breakdown(h)))
      .then(([day, week, month]) => setData({ day, week, month }), (e: unknown) => setError(errorText(e)));
  }, []);
  if (error) return <p role="alert" className="qzn-admin-error">{error}</p>;
  if (!data) return <Spinner />;
  return (
    <div>
      <div className="qzn-admin-row" data-testid="admin-stats-actives">
        <span className="qzn-admin-pill">{t('adminStats.dau')} {data.day.unique_users}</span>
        <span className="qzn-admin-pill">{t('adminStats.wau')} {data.week.unique_users}</span>
        <span className="qzn-admin-pill">{t('adminStats.mau')} {data.month.unique_users}</span>
        <span className="qzn-muted">{t('adminStats.events', { count: data.month.total_events })}</span>
      </div>
      <div className="qzn-admin-card">
        <h4>{t('adminStats.trend')}</h4>
        <ul className="qzn-admin-list">{(data.week.timeline ?? []).map((b) => <li key={b.bucket}>{b.bucket} · {b.events} · {b.users}</li>)}</ul>
      </div>
      <div className="qzn-admin-card">
        <h4>{t('adminStats.byTier')}</h4>
        <p>{(data.month.by_tier ?? []).map((r) => `${r.tier ?? '—'} ${r.users}`).join(' · ') || t('adminStats.noData')}</p>
      </div>
      <div className="qzn-admin-card">
        <h4>{t('adminStats.explorer')}</h4>
        <table className="qzn-admin-table">
          <tbody>{(data.month.by_page_feature ?? []).map((r, i) => <tr key={i}><td>{r.page}</td><td>{r.feature ?? '—'}</td><td>{r.events}</td><td>{r.users}</td></tr>)}</tbody>
        </table>
      </div>
    </div>
  );
}

function Journeys() {
  const { t } = useTranslation();
  const [rows, setRows] = useState<ActiveUser[] | null>(null);
  const [refused, setRefused] = useState(false);
  const [detail, setDetail] = useState<ActivityUserDetail | null>(null);
  useEffect(() => {
    activityApi.users(168).then(setRows, () => setRefused(true));
  }, []);
  if (refused) return <p className="qzn-muted">{t('adminStats.nominativeReserved')}</p>;
  if (!rows) return <Spinner />;
  return (
    <div>
      <table className="qzn-admin-table">
        <tbody>
          {rows.map((r) => (
            <tr key={r.user_id}>
              <td><Button size="sm" variant="ghost" onClick={() => void activityApi.userDetail(r.user_id, 168).then(setDetail, () => setRefused(true))}>{r.pseudo}</Button></td>
              <td>{r.tier ?? ''}</td><td>{r.events}</td><td>{r.pages}</td><td>{r.last_seen}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {detail && (
        <div className="qzn-admin-card">
          <h4>{detail.pseudo} · {t('adminStats.events', { count: detail.total_events })}</h4>
          <h5>{t('adminStats.recent')}</h5>
          <ul className="qzn-admin-list">{(detail.recent ?? []).map((e, i) => <li key={i}>{e.at} · {e.page}{e.feature ? ` · ${e.feature}` : ''}</li>)}</ul>
        </div>
      )}
    </div>
  );
}

export function StatsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'overview' | 'journeys'>('overview');
  return (
    <div>
      <h2>{t('adminShell.sec.stats.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        <Button size="sm" variant={tab === 'overview' ? 'primary' : 'secondary'} onClick={() => setTab('overview')}>{t('adminStats.overview')}</Button>
        <Button size="sm" variant={tab === 'journeys' ? 'primary' : 'secondary'} onClick={() => setTab('journeys')}>{t('adminStats.journeys')}</Button>
      </div>
      {tab === 'overview' ? <Overview /> : <Journeys />}
    </div>
  );
}
