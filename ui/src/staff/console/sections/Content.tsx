// "Modération contenu": the local pre-publication queue, reports, appeals and
// active sanctions. Every decision goes to the console's local log.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../../../shell/kit';
import { useEnvStore } from '../../../shell/stores/env';
import { showToast } from '../../../shell/toasts';
import { SANCTION_SEVERITY, moderationActions, useLocalModeration, type SanctionKind } from '../localModeration';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';
import './sections.css';
import { formatDate } from '../../../shell/i18n/time';

const TABS = ['queue', 'reports', 'appeals', 'sanctions'] as const;
const KINDS = Object.keys(SANCTION_SEVERITY) as SanctionKind[];

function SanctionForm() {
  const { t } = useTranslation();
  const [target, setTarget] = useState('');
  const [kind, setKind] = useState<SanctionKind>('warn');
  const [days, setDays] = useState('1');
  const [reason, setReason] = useState('');
  const apply = () => {
    if (!target.trim()) return;
    const n = Math.max(0, Math.round(Number(days) || 0));
    moderationActions.sanction(target.trim(), kind, n, reason.trim());
    recordAction('sanction', `${kind} ${target.trim()} (${n} j)`, target.trim());
    showToast({ variant: 'success', title: t('adminContent.recorded') });
    setTarget('');
    setReason('');
  };
  return (
    <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); apply(); }}>
      <input className="qzn-input" placeholder={t('adminContent.target')} aria-label={t('adminContent.target')} value={target} onChange={(e) => setTarget(e.target.value)} />
      <select className="qzn-input" aria-label={t('adminContent.kind')} value={kind} onChange={(e) => setKind(e.target.value as SanctionKind)}>
        {KINDS.map((k) => <option key={k} value={k}>{t(`adminContent.sanction.${k}`)}</option>)}
      </select>
      <input className="qzn-input" aria-label={t('adminContent.days')} value={days} inputMode="numeric" onChange={(e) => setDays(e.target.value)} />
      <input className="qzn-input" placeholder={t('adminContent.reason')} aria-label={t('adminContent.reason')} value={reason} onChange={(e) => setReason(e.target.value)} />
      <Button type="submit" size="sm" disabled={!target.trim()}>{t('adminContent.apply')}</Button>
    </form>
  );
}

export function ContentSection(_props: SectionProps) {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const { queue, reports, sanctions, appeals } = useLocalModeration();
  const [tab, setTab] = useState<(typeof TABS)[number]>('queue');
  const [notes, setNotes] = useState<Record<string, string>>({});
  useEffect(() => moderationActions.seedIfPreprod(env), [env]);
  const active = sanctions.filter((s) => s.active);
  const counts = { queue: queue.filter((q) => q.status === 'pending').length, reports: reports.filter((r) => r.status === 'open').length, appeals: appeals.filter((a) => a.status === 'pending').length, sanctions: active.length };
  const note = (id: string) => notes[id] ?? '';
  const noteInput = (id: string, label: string) => <input className="qzn-input" placeholder={label} aria-label={label} value={note(id)} onChange={(e) => setNotes({ ...notes, [id]: e.target.value })} />;
  const done = (summary: string, target: string | null) => {
    recordAction('moderation', summary, target);
    showToast({ variant: 'success', title: t('adminContent.recorded') });
  };
  return (
    <div>
      <h2>{t('adminShell.sec.content.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        {TABS.map((x) => <Button key={x} size="sm" variant={tab === x ? 'primary' : 'secondary'} onClick={() => setTab(x)} data-testid={`admin-content-tab-${x}`}>{t(`adminContent.tab.${x}`)} ({counts[x]})</Button>)}
      </div>
      {tab === 'queue' && (queue.length === 0 ? <EmptyState title={t('adminContent.empty')} /> : (
        <ul className="qzn-admin-list">
          {queue.map((q) => (
            <li key={q.id} className="qzn-admin-card">
              <p><strong>{q.author}</strong> · {q.excerpt} · {t(`adminContent.state.${q.status}`)}{q.note ? ` · ${q.note}` : ''}</p>
              {q.status === 'pending' && (
                <div className="qzn-admin-row">
                  {noteInput(q.id, t('adminContent.decisionNote'))}
                  <Button size="sm" onClick={() => { moderationActions.decideQueue(q.id, true, note(q.id)); done(`approve ${q.id}`, q.author); }}>{t('adminContent.approve')}</Button>
                  <Button size="sm" variant="secondary" onClick={() => { moderationActions.decideQueue(q.id, false, note(q.id)); done(`reject ${q.id}`, q.author); }}>{t('adminContent.reject')}</Button>
                </div>
              )}
            </li>
          ))}
        </ul>
      ))}
      {tab === 'reports' && (reports.length === 0 ? <EmptyState title={t('adminContent.empty')} /> : (
        <ul className="qzn-admin-list">
          {reports.map((r) => (
            <li key={r.id} className="qzn-admin-card">
              <p><strong>{r.target}</strong> · {r.reason} · {t(`adminContent.state.${r.status}`)}{r.note ? ` · ${r.note}` : ''}</p>
              {r.status === 'open' && (
                <div className="qzn-admin-row">
                  {noteInput(r.id, t('adminContent.note'))}
                  <Button size="sm" variant="secondary" onClick={() => { moderationActions.dismissReport(r.id); done(`dismiss ${r.id}`, r.target); }}>{t('adminContent.dismiss')}</Button>
                  <Button size="sm" onClick={() => { moderationActions.resolveReport(r.id, note(r.id)); done(`resolve ${r.id}`, r.target); }}>{t('adminContent.resolve')}</Button>
                </div>
              )}
            </li>
          ))}
        </ul>
      ))}
      {tab === 'appeals' && (appeals.length === 0 ? <EmptyState title={t('adminContent.empty')} /> : (
        <ul className="qzn-admin-list">
          {appeals.map((a) => (
            <li key={a.id} className="qzn-admin-card qzn-admin-row">
              <span>{a.message} · {t(`adminContent.state.${a.status}`)}</span>
              {a.status === 'pending' && (
                <>
                  <Button size="sm" onClick={() => { moderationActions.decideAppeal(a.id, true); recordAction('appeal', `accept ${a.id}`, a.sanctionId); showToast({ variant: 'success', title: t('adminContent.appealAccepted') }); }}>{t('adminContent.accept')}</Button>
                  <Button size="sm" variant="secondary" onClick={() => { moderationActions.decideAppeal(a.id, false); recordAction('appeal', `uphold ${a.id}`, a.sanctionId); showToast({ variant: 'success', title: t('adminContent.appealUpheld') }); }}>{t('adminContent.uphold')}</Button>
                </>
              )}
            </li>
          ))}
        </ul>
      ))}
      {tab === 'sanctions' && (
        <>
          <SanctionForm />
          {active.length === 0 ? <EmptyState title={t('adminContent.empty')} /> : (
            <ul className="qzn-admin-list">
              {active.map((s) => <li key={s.id}>{s.target} · {t(`adminContent.sanction.${s.kind}`)} · {s.reason} · {s.until ? t('adminContent.until', { date: formatDate(s.until) }) : t('adminContent.permanent')}</li>)}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
