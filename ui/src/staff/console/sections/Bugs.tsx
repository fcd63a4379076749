// "Bugs": automatically captured errors with their page, feature, count and
// trace; status changes and deletion.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { askConfirmation } from '../../../shell/confirm';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { bugs, type BugReportGroup } from '../../api';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';
import './sections.css';

type Bug = BugReportGroup;
const STATUSES = ['new', 'investigating', 'resolved'] as const;

function BugRow({ bug, onChanged, onDeleted }: { bug: Bug; onChanged(b: Bug): void; onDeleted(): void }) {
  const { t } = useTranslation();
  const [trace, setTrace] = useState(false);
  const setStatus = async (status: string) => {
    try {
      await bugs.setStatus(Number(bug.id), status);
      onChanged({ ...bug, status });
      showToast({ variant: 'success', title: t('adminBugs.statusChanged') });
      recordAction('bug', `bug #${bug.id} → ${status}`, `bug-${bug.id}`);
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminBugs.statusFailed'), description: errorText(e), userError: true });
    }
  };
  const remove = async () => {
    if (!(await askConfirmation(t('adminBugs.confirmDelete')))) return;
    try {
      await bugs.delete(Number(bug.id));
      showToast({ variant: 'success', title: t('adminBugs.deleted') });
      recordAction('bug', `delete bug #${bug.id}`, `bug-${bug.id}`);
      onDeleted();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminLists.failed'), description: errorText(e), userError: true });
    }
  };
  return (
    <li className="qzn-admin-card" data-testid={`admin-bug-${bug.id}`}>
      <div className="qzn-admin-row">
        <strong>{bug.message}</strong>
        <span className="qzn-muted">{bug.page} · {bug.feature} · {bug.lastSeenAt}</span>
        <span className="qzn-admin-pill">{t('adminBugs.occurrences', { count: bug.occurrences })}</span>
      </div>
      <div className="qzn-admin-row">
        <select className="qzn-input" value={bug.status} onChange={(e) => void setStatus(e.target.value)} data-testid={`admin-bug-${bug.id}-status`}>
          {STATUSES.map((s) => <option key={s} value={s}>{t(`adminBugs.status.${s}`)}</option>)}
        </select>
        {bug.details && <Button size="sm" variant="ghost" onClick={() => setTrace(!trace)}>{t('adminBugs.trace')}</Button>}
        <Button size="sm" variant="secondary" onClick={() => void remove()} data-testid={`admin-bug-${bug.id}-delete`}>{t('adminBugs.delete')}</Button>
      </div>
      {trace && <pre className="qzn-admin-url">{bug.details}</pre>}
    </li>
  );
}

export function BugsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<string>('new');
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<Bug[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      const answer = await bugs.list(status, search.trim() === '' ? null : search.trim());
      setRows(answer);
      setError(null);
    } catch (e) {
      setRows([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, [status]);
  return (
    <div>
      <h2>{t('adminShell.sec.bugs.label')}</h2>
      <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); void load(); }}>
        {([...STATUSES, 'all'] as const).map((s) => (
          <Button key={s} size="sm" variant={status === s ? 'primary' : 'secondary'} onClick={() => setStatus(s)} data-testid={`admin-bugs-filter-${s}`}>{t(`adminBugs.status.${s}`)}</Button>
        ))}
        <input className="qzn-input" placeholder={t('adminBugs.search')} aria-label={t('adminBugs.search')} value={search} onChange={(e) => setSearch(e.target.value)} data-testid="admin-bugs-search" />
        <Button type="submit" size="sm" variant="ghost">{t('adminLists.refresh')}</Button>
      </form>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!rows ? <Spinner /> : rows.length === 0 ? <EmptyState title={t('adminBugs.empty')} /> : (
        <ul className="qzn-admin-list">
          {rows.map((b) => <BugRow key={b.id} bug={b} onChanged={(n) => setRows((cur) => cur?.map((x) => (x.id === n.id ? n : x)) ?? cur)} onDeleted={() => setRows((cur) => cur?.filter((x) => x.id !== b.id) ?? cur)} />)}
        </ul>
      )}
    </div>
  );
}
