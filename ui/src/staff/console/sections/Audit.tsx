// "Audit log (live)": the server's trail of staff actions, filtered by action,
// actor and target.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { moderationApi, type AuditEntry } from '../../api';
import { parseAuditFilter, type AuditFilter, type AuditFilterForm } from '../audit';
import { auditActionLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import './sections.css';

export function AuditSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState<AuditFilterForm>({ action: '', actorId: '', targetUser: '' });
  const [rows, setRows] = useState<AuditEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async (filter: AuditFilter) => {
    setRows(null);
    try {
      setRows(await moderationApi.auditLog(filter));
      setError(null);
    } catch (e) {
      setRows([]);
      setError(errorText(e));
    }
  };
  const apply = () => {
    const parsed = parseAuditFilter(form);
    if (!parsed.ok) {
      setError(t(`adminAudit.${parsed.error}`));
      return;
    }
    void load(parsed.filter);
  };
  useEffect(apply, []);
  const field = (name: keyof AuditFilterForm, label: string) => (
    <label className="qzn-field">
      <span className="qzn-field-label">{label}</span>
      <input className="qzn-input" value={form[name]} onChange={(e) => setForm({ ...form, [name]: e.target.value })} data-testid={`admin-audit-filter-${name}`} />
    </label>
  );
  return (
    <div>
      <h2>{t('adminShell.sec.audit.label')}</h2>
      <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); apply(); }}>
        {field('action', t('adminAudit.action'))}
        {field('actorId', t('adminAudit.actor'))}
        {field('targetUser', t('adminAudit.target'))}
        <Button type="submit" size="sm" data-testid="admin-audit-filter-apply">{t('adminAudit.apply')}</Button>
      </form>
      {error && <p role="alert" className="qzn-admin-error" data-testid="admin-audit-error">{error}</p>}
      <div data-testid="admin-audit-list">
        {!rows ? <Spinner /> : rows.length === 0 ? <EmptyState title={t('adminAudit.empty')} /> : (
          <table className="qzn-admin-table">
            <thead><tr>{(['date', 'action', 'actor', 'target', 'change'] as const).map((c) => <th key={c}>{t(`adminAudit.col.${c}`)}</th>)}</tr></thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.id} data-testid={`admin-audit-row-${r.id}`}>
                  <td>{r.created_at}</td>
                  <td title={r.action}>{auditActionLabel(r.action)}</td>
                  <td>{r.actor_pseudo || `#${r.actor_id}`}</td>
                  <td>{r.target_user ?? '—'}</td>
                  <td>{`${r.before_value ?? '∅'} → ${r.after_value ?? '∅'}`}{r.note ? ` · ${r.note}` : ''}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
