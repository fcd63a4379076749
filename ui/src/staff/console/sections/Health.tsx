// The health section: live figures of the production database, the media
// server's disk, the database probe's chart, the local flags and broadcasts,
// and the comparison of the production and pre-production schemas.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { askConfirmation } from '../../../shell/confirm';
import { Button, Tabs, TextArea } from '../../../shell/kit';
import { useAuthStore } from '../../../shell/stores/auth';
import { useEnvStore } from '../../../shell/stores/env';
import { showToast } from '../../../shell/toasts';
import { usePolling } from '../../../shell/usePolling';
import { consoleApi, type MetricsSnapshot, type SystemHealth } from '../../api';
import {
  AUDIENCES, MESSAGE_MAX, MESSAGE_MIN, SEVERITIES, broadcastValid, flagTotals, formatBytes, countText, inRollout, pushSample, toSample,
  uptimePercent, usageBar, usageTone, useHealthStore, type Audience, type HealthSample, type Severity,
} from '../health';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';

type Loaded<T> = { data: T | null; error: string | null; loading: boolean };
const empty = <T,>(): Loaded<T> => ({ data: null, error: null, loading: false });

/** One reading asked at once and again on demand; a failure replaces the
 *  shown answer with its text. */
function useReading<T>(fetch: () => Promise<T>) {
  const [state, setState] = useState<Loaded<T>>({ data: null, error: null, loading: true });
  const read = useCallback(async () => {
    setState((s) => ({ ...s, loading: true }));
    try {
      setState({ data: await fetch(), error: null, loading: false });
    } catch (e) {
      setState({ data: null, error: errorText(e), loading: false });
    }
  }, [fetch]);
  useEffect(() => {
    void read();
  }, [read]);
  return { state, read };
}

const METRIC_CELLS = [
  ['users_online', 'online'], ['users_total', 'usersTotal'], ['posts_total', 'posts'], ['groups_total', 'groups'],
  ['streams_live', 'streamsLive'], ['dau', 'dau'], ['wau', 'wau'], ['mau', 'mau'],
] as const;

export const METRICS_EVERY_MS = 15_000;
export const HEALTH_EVERY_MS = 3_000;

function MetricsBanner({ onMetrics }: { onMetrics(m: MetricsSnapshot | null): void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<Loaded<MetricsSnapshot>>(empty);
  const read = useCallback(async () => {
    try {
      const data = await consoleApi.metrics();
      setState({ data, error: null, loading: false });
      onMetrics(data);
    } catch (e) {
      setState((s) => ({ ...s, error: errorText(e), loading: false }));
    }
  }, [onMetrics]);
  useEffect(() => {
    void read();
  }, [read]);
  usePolling(read, METRICS_EVERY_MS);
  return (
    <section className="qzn-admin-card" data-testid="admin-health-banner">
      <div className="qzn-admin-row"><strong>{t('adminHealth.banner')}</strong><span className="qzn-muted">{t('adminHealth.refresh15')}</span></div>
      {state.error && <p className="qzn-admin-error" role="alert">{state.error}</p>}
      <div className="qzn-admin-cells">
        {METRIC_CELLS.map(([field, key]) => (
          <div key={field} className="qzn-admin-cell" data-testid={`admin-health-${field}`}>
            <span className="qzn-muted">{t(`adminHealth.cells.${key}`)}</span>
            <strong>{countText(state.data?.[field])}</strong>
          </div>
        ))}
      </div>
    </section>
  );
}

function StorageCard() {
  const { t } = useTranslation();
  const { state, read } = useReading(consoleApi.storage);
  const d = state.data;
  const size = (k: 'used_bytes' | 'avail_bytes' | 'total_bytes' | 'media_bytes' | 'db_bytes') => formatBytes(d ? d[k] : -1);
  const pct = d ? d.use_percent : 0;
  return (
    <section className="qzn-admin-card" data-testid="admin-health-storage">
      <div className="qzn-admin-row">
        <strong>{t('adminHealth.storage.title')}</strong>
        <Button size="sm" variant="ghost" loading={state.loading} onClick={() => void read()}>{t('adminHealth.storage.refresh')}</Button>
      </div>
      {state.error && <p className="qzn-admin-error" role="alert">{state.error}</p>}
      {d && (
        <>
          <p>{t('adminHealth.storage.mount', { m: d.mount })}</p>
          <div className="qzn-admin-row">
            <span>{t('adminHealth.storage.used')} {size('used_bytes')}</span>
            <span>{t('adminHealth.storage.free')} {size('avail_bytes')}</span>
            <span>{t('adminHealth.storage.total')} {size('total_bytes')}</span>
            <span>{t('adminHealth.storage.media')} {size('media_bytes')}</span>
            <span>{t('adminHealth.storage.db')} {size('db_bytes')}</span>
          </div>
          <div className={`qzn-admin-bar qzn-admin-bar-${usageTone(pct)}`} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={usageBar(pct)}>
            <span style={{ width: `${usageBar(pct)}%` }} />
          </div>
          <span className="qzn-muted">{pct} %</span>
        </>
      )}
    </section>
  );
}

function Sparkline({ values, label }: { values: number[]; label: string }) {
  const w = 240;
  const h = 48;
  const max = Math.max(1, ...values);
  const min = Math.min(0, ...values);
  const points = values.map((v, i) => `${values.length < 2 ? 0 : (i * w) / (values.length - 1)},${h - ((v - min) * h) / (max - min || 1)}`).join(' ');
  return (
    <svg width={w} height={h} role="img" aria-label={label} className="qzn-admin-spark">
      <polyline points={points} fill="none" stroke="currentColor" strokeWidth={1.5} />
    </svg>
  );
}

function MetricsTab({ samples }: { samples: HealthSample[] }) {
  const { t } = useTranslation();
  const last = samples[samples.length - 1];
  const series = [
    ['db_latency_ms', 'latency'], ['users_online', 'online'], ['posts_total', 'posts'], ['db_pool_connections', 'pool'],
  ] as const;
  return (
    <div className="qzn-admin-charts" data-testid="admin-health-metrics">
      {series.map(([field, key]) => (
        <div key={field} className="qzn-admin-card">
          <div className="qzn-admin-row">
            <strong>{t(`adminHealth.chart.${key}`)}</strong>
            <span>{last ? (field === 'db_latency_ms' ? t('adminHealth.chart.ms', { n: last.db_latency_ms }) : countText(last[field])) : '—'}</span>
          </div>
          <Sparkline values={samples.map((s) => s[field])} label={t(`adminHealth.chart.${key}`)} />
        </div>
      ))}
    </div>
  );
}

function FlagsTab() {
  const { t } = useTranslation();
  const flags = useHealthStore((s) => s.flags);
  const setFlag = useHealthStore((s) => s.actions.setFlag);
  if (!flags.length) return <p className="qzn-muted">{t('adminHealth.flags.none')}</p>;
  const toggle = (key: string, enabled: boolean) => {
    const f = setFlag(key, { enabled });
    if (!f) return;
    const state = t(enabled ? 'adminHealth.flags.on' : 'adminHealth.flags.off');
    showToast({ variant: 'success', title: `${state} ${f.label}` });
    recordAction('misc', t('adminHealth.flags.logToggle', { state, label: f.label, pct: f.rolloutPct }), f.key);
  };
  const rollout = (key: string, pct: number) => {
    const f = setFlag(key, { rolloutPct: pct });
    if (!f) return;
    showToast({ title: t('adminHealth.flags.logRollout', { label: f.label, pct: f.rolloutPct }) });
    recordAction('misc', t('adminHealth.flags.logRollout', { label: f.label, pct: f.rolloutPct }), f.key);
  };
  return (
    <ul className="qzn-admin-list">
      {flags.map((f) => (
        <li key={f.key} className="qzn-admin-card" data-testid={`admin-flag-${f.key}`}>
          <div className="qzn-admin-row">
            <label className="qzn-admin-row"><input type="checkbox" checked={f.enabled} onChange={(e) => toggle(f.key, e.target.checked)} /> <strong>{f.label}</strong></label>
            <span className="qzn-muted">{f.key} · {f.owner}</span>
            {inRollout(f) && <span className="qzn-admin-warn">{t('adminHealth.flags.rolling')}</span>}
          </div>
          <p className="qzn-muted">{f.description}</p>
          <input type="range" min={0} max={100} value={f.rolloutPct} aria-label={t('adminHealth.flags.rollout')} onChange={(e) => rollout(f.key, Number(e.target.value))} /> {f.rolloutPct} %
        </li>
      ))}
    </ul>
  );
}

function BroadcastsTab() {
  const { t } = useTranslation();
  const broadcasts = useHealthStore((s) => s.broadcasts);
  const { addDraft, send, cancel } = useHealthStore((s) => s.actions);
  const [message, setMessage] = useState('');
  const [severity, setSeverity] = useState<Severity>('info');
  const [audience, setAudience] = useState<Audience>('all');
  const create = () => {
    const b = addDraft(severity, audience, message);
    if (!b) return;
    setMessage('');
    showToast({ variant: 'success', title: t('adminHealth.broadcasts.drafted') });
    recordAction('misc', t('adminHealth.broadcasts.logDraft', { message: b.message }), b.id);
  };
  const publish = async (id: string) => {
    if (!(await askConfirmation(t('adminHealth.broadcasts.confirmSend')))) return;
    send(id);
    showToast({ variant: 'success', title: t('adminHealth.broadcasts.sent') });
    recordAction('misc', t('adminHealth.broadcasts.logSend'), id);
  };
  return (
    <div data-testid="admin-health-broadcasts">
      <div className="qzn-admin-card">
        <TextArea label={t('adminHealth.broadcasts.message', { min: MESSAGE_MIN, max: MESSAGE_MAX })} value={message} onChange={(e) => setMessage(e.target.value)} maxLength={MESSAGE_MAX} />
        <div className="qzn-admin-row">
          <select value={severity} onChange={(e) => setSeverity(e.target.value as Severity)} aria-label={t('adminHealth.broadcasts.severity')}>
            {SEVERITIES.map((s) => <option key={s} value={s}>{t(`adminHealth.severity.${s}`)}</option>)}
          </select>
          <select value={audience} onChange={(e) => setAudience(e.target.value as Audience)} aria-label={t('adminHealth.broadcasts.audience')}>
            {AUDIENCES.map((a) => <option key={a} value={a}>{t(`adminHealth.audience.${a}`)}</option>)}
          </select>
          <Button size="sm" disabled={!broadcastValid(message)} onClick={create}>{t('adminHealth.broadcasts.create')}</Button>
        </div>
      </div>
      {broadcasts.length === 0 ? <p className="qzn-muted">{t('adminHealth.broadcasts.none')}</p> : (
        <ul className="qzn-admin-list">
          {broadcasts.map((b) => (
            <li key={b.id} className="qzn-admin-card">
              <div className="qzn-admin-row">
                <strong>{t(`adminHealth.severity.${b.severity}`)}</strong>
                <span>{t(`adminHealth.audience.${b.audience}`)}</span>
                <span className="qzn-muted">{t(`adminHealth.broadcasts.status.${b.status}`)}</span>
              </div>
              <p>{b.message}</p>
              {b.status === 'draft' && (
                <div className="qzn-admin-row">
                  <Button size="sm" onClick={() => void publish(b.id)}>{t('adminHealth.broadcasts.sendNow')}</Button>
                  <Button size="sm" variant="ghost" onClick={() => { cancel(b.id); recordAction('misc', t('adminHealth.broadcasts.logCancel'), b.id); }}>{t('adminHealth.broadcasts.cancel')}</Button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function EnvironmentTab() {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const { state, read } = useReading(consoleApi.schemaDiff);
  const [launching, setLaunching] = useState(false);
  const r = state.data;
  const tables = r?.table_diffs ?? [];
  const columns = r?.column_diffs ?? [];
  const onPreprod = r?.current_env === 'preprod';
  const launch = async () => {
    setLaunching(true);
    try {
      const a = await consoleApi.launchPreprod();
      showToast({ variant: 'success', title: t('adminHealth.env.launched'), description: a.launched_path });
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminHealth.env.launchFailed'), description: errorText(e) });
    } finally {
      setLaunching(false);
    }
  };
  const kind = (k: string) => t(`adminHealth.env.kinds.${k === 'missing_in_prod' || k === 'missing_in_preprod' || k === 'type_mismatch' ? k : 'type_mismatch'}`);
  return (
    <div data-testid="admin-health-env">
      <div className="qzn-admin-row">
        <span>{t('adminHealth.env.current', { env })}</span>
        <Button size="sm" variant="ghost" onClick={() => void read()}>{t('adminHealth.env.refresh')}</Button>
        <Button size="sm" disabled={onPreprod} loading={launching} title={onPreprod ? t('adminHealth.env.alreadyPreprod') : undefined} onClick={() => void launch()}>{t('adminHealth.env.launch')}</Button>
      </div>
      {state.loading && <p className="qzn-muted">{t('adminHealth.env.introspecting')}</p>}
      {state.error && <div className="qzn-admin-card qzn-admin-error" role="alert">{state.error}</div>}
      {r && (
        <>
          <p>{r.prod_schema} · {countText(r.prod_tables)} — {r.preprod_schema} · {countText(r.preprod_tables)}</p>
          <p data-testid="admin-health-env-summary">
            {tables.length === 0 && columns.length === 0 ? t('adminHealth.env.inSync') : t('adminHealth.env.diverged', { tables: tables.length, columns: columns.length })}
          </p>
          <h4>{t('adminHealth.env.tables', { n: tables.length })}</h4>
          <ul className="qzn-admin-list">{tables.map((d, i) => <li key={`${d.table}-${i}`}>{d.table} · {kind(d.kind)}</li>)}</ul>
          <h4>{t('adminHealth.env.columns', { n: columns.length })}</h4>
          <ul className="qzn-admin-list">
            {columns.map((d, i) => (
              <li key={`${d.table}.${d.column}-${i}`}>
                {d.table}.{d.column} · {kind(d.kind)}
                {d.kind === 'type_mismatch' && <span className="qzn-muted"> {t('adminHealth.env.typeMismatch', { prod: d.prod_type ?? '—', preprod: d.preprod_type ?? '—' })}</span>}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

type HealthTab = 'metrics' | 'flags' | 'broadcasts' | 'env';

export function HealthSection(_props: SectionProps) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const env = useEnvStore((s) => s.env);
  const flags = useHealthStore((s) => s.flags);
  const broadcasts = useHealthStore((s) => s.broadcasts);
  const seed = useHealthStore((s) => s.actions.seedIfPreprod);
  const [tab, setTab] = useState<HealthTab>('metrics');
  const [samples, setSamples] = useState<HealthSample[]>([]);
  const [online, setOnline] = useState<number | null>(null);
  useEffect(() => seed(env), [env, seed]);
  const probe = useCallback(async () => {
    let raw: SystemHealth | null = null;
    try {
      raw = await consoleApi.health();
    } catch {
      raw = null;
    }
    setSamples((s) => pushSample(s, toSample(raw, Date.now())));
  }, []);
  useEffect(() => {
    if (token && tab === 'metrics') void probe();
  }, [token, tab, probe]);
  usePolling(probe, HEALTH_EVERY_MS, !!token && tab === 'metrics');
  const onMetrics = useCallback((m: MetricsSnapshot | null) => setOnline(m ? m.users_online : null), []);
  const totals = flagTotals(flags);
  const uptime = uptimePercent(samples);
  return (
    <div className="qzn-admin-health">
      <MetricsBanner onMetrics={onMetrics} />
      <StorageCard />
      <div className="qzn-admin-row qzn-admin-pills" data-testid="admin-health-totals">
        <span>{t('adminHealth.totals.flags', { active: totals.active, total: totals.total })}</span>
        <span>{t('adminHealth.totals.rollout', { n: totals.rollout })}</span>
        <span>{t('adminHealth.totals.online', { n: online === null ? '—' : countText(online) })}</span>
        <span>{t('adminHealth.totals.uptime', { pct: uptime === null ? '—' : uptime })}</span>
        <span>{t('adminHealth.totals.drafts', { n: broadcasts.filter((b) => b.status === 'draft').length })}</span>
      </div>
      <Tabs
        value={tab}
        onChange={(v) => setTab(v as HealthTab)}
        items={[
          { value: 'metrics', label: t('adminHealth.tabs.metrics') },
          { value: 'flags', label: t('adminHealth.tabs.flags'), count: flags.length },
          { value: 'broadcasts', label: t('adminHealth.tabs.broadcasts'), count: broadcasts.length },
          { value: 'env', label: t('adminHealth.tabs.env') },
        ]}
      />
      {tab === 'metrics' && <MetricsTab samples={samples} />}
      {tab === 'flags' && <FlagsTab />}
      {tab === 'broadcasts' && <BroadcastsTab />}
      {tab === 'env' && <EnvironmentTab />}
    </div>
  );
}
