// "Backups & Logs": local demonstration snapshots (pre-production only) and
// the console's local action log with its CSV export.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../../../shell/kit';
import { saveTextFile } from '../../../shell/saveFile';
import { useEnvStore } from '../../../shell/stores/env';
import { showToast } from '../../../shell/toasts';
import { auditCsv, auditCsvName } from '../csv';
import { logKindLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import { recordAction, useActionLog } from '../stores';
import './sections.css';
import { formatDateTime, formatTime } from '../../../shell/i18n/time';

interface Snapshot { id: string; label: string; createdAt: number; sizeMb: number }
const DAY = 86_400_000;
const CSV = 'CSV';
const demoSnapshots = (now: number): Snapshot[] => [
  { id: 'snap-1', label: 'nightly', createdAt: now - DAY, sizeMb: 412 },
  { id: 'snap-2', label: 'nightly', createdAt: now - 8 * DAY, sizeMb: 398 },
  { id: 'snap-3', label: 'pre-release', createdAt: now - 45 * DAY, sizeMb: 355 },
];

export function BackupsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const entries = useActionLog((s) => s.entries);
  const [snapshots, setSnapshots] = useState<Snapshot[]>(() => (env === 'preprod' ? demoSnapshots(Date.now()) : []));
  const [running, setRunning] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const manual = () => {
    setRunning(true);
    timer.current = setTimeout(() => {
      setSnapshots((cur) => [{ id: `snap-${Date.now()}`, label: 'manual', createdAt: Date.now(), sizeMb: 420 }, ...cur]);
      setRunning(false);
      recordAction('backup', 'manual snapshot');
    }, 1500);
  };
  const purge = () => {
    const limit = Date.now() - 30 * DAY;
    setSnapshots((cur) => cur.filter((s) => s.createdAt >= limit));
    recordAction('backup', 'purge snapshots older than 30 days');
  };
  const exportCsv = async () => {
    const outcome = await saveTextFile(auditCsvName(new Date()), auditCsv(entries), { title: CSV, name: CSV, extensions: ['csv'], type: 'text/csv' });
    if (outcome !== 'cancelled') showToast({ variant: 'success', title: t('adminBackups.exported') });
  };
  return (
    <div>
      <h2>{t('adminShell.sec.backups.label')}</h2>
      <div className="qzn-admin-card">
        <div className="qzn-admin-row">
          <h4>{t('adminBackups.snapshots')}</h4>
          <Button size="sm" variant="secondary" disabled={running} onClick={manual} data-testid="admin-backups-manual">{running ? t('adminBackups.running') : t('adminBackups.manual')}</Button>
          <Button size="sm" variant="secondary" onClick={purge}>{t('adminBackups.purge')}</Button>
        </div>
        {snapshots.length === 0 ? <p className="qzn-muted">{t('adminBackups.noSnapshots')}</p> : (
          <ul className="qzn-admin-list">
            {snapshots.map((s) => (
              <li key={s.id} className="qzn-admin-row">
                <span>{formatDateTime(s.createdAt, { dateStyle: 'short', timeStyle: 'medium' })} · {s.label} · {s.sizeMb} Mo</span>
                <Button size="sm" variant="ghost" onClick={() => { setSnapshots((cur) => cur.filter((x) => x.id !== s.id)); recordAction('backup', `delete ${s.id}`); }}>{t('adminBackups.delete')}</Button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="qzn-admin-card">
        <div className="qzn-admin-row">
          <h4>{t('adminBackups.logTitle', { count: entries.length })}</h4>
          <Button size="sm" variant="secondary" disabled={entries.length === 0} onClick={() => void exportCsv()} data-testid="admin-backups-csv">{t('adminBackups.exportCsv')}</Button>
        </div>
        {entries.length === 0 ? <EmptyState title={t('adminShell.log.empty')} /> : (
          <ul className="qzn-admin-list">{entries.slice(0, 50).map((e) => <li key={e.id}>{formatTime(e.ts, { hour: '2-digit', minute: '2-digit', second: '2-digit' })} · {logKindLabel(e.kind)} · {e.summary}</li>)}</ul>
        )}
      </div>
    </div>
  );
}
