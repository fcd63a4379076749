// "Tickets": the content reports (with the trust penalty of a resolution)
// and the support tickets, both read from the server.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { moderationApi, type SupportTicket as SupportTicketRecord, type TicketHistoryEntry } from '../../api';
import {
  GRAVITY_PENALTY, TICKET_STATUSES, groupByTarget, mapReport, mapTicket, replaceReport, reportCounts,
  type ReportTicket, type SupportTicket,
} from '../moderation';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { recordAction } from '../stores';

const failed = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

function ReportDetail({ report, onChange }: { report: ReportTicket; onChange(r: ReportTicket): void }) {
  const { t } = useTranslation();
  const [gravity, setGravity] = useState(report.gravity);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const penalty = GRAVITY_PENALTY[gravity];
  const pseudo = report.targetPseudo ?? '—';
  const act = async (resolve: boolean) => {
    setBusy(true);
    try {
      const id = Number(report.id);
      const answer = resolve ? await moderationApi.resolveReport(id, note.trim(), gravity) : await moderationApi.dismissReport(id, note.trim());
      onChange(mapReport(answer));
      if (resolve) {
        showToast({ variant: 'success', title: t('adminTickets.resolved'), description: penalty > 0 ? t('adminTickets.resolvedPenalty', { pseudo, count: penalty }) : t('adminTickets.resolvedNone') });
        recordAction('report', `resolve #${report.id} gravity ${gravity}`, report.targetId === null ? null : String(report.targetId));
      } else {
        showToast({ variant: 'success', title: t('adminTickets.dismissed'), description: t('adminTickets.dismissedDesc') });
        recordAction('report', `dismiss #${report.id}`, report.targetId === null ? null : String(report.targetId));
      }
    } catch (e) {
      failed(t('adminTickets.failed'), e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-admin-card" data-testid={`admin-report-${report.id}-detail`}>
      <dl className="qzn-admin-dl">
        <dt>{t('adminTickets.reporter')}</dt><dd>{report.reporterPseudo}</dd>
        <dt>{t('adminTickets.target')}</dt><dd>{report.targetPseudo ?? t('adminTickets.noTarget')}</dd>
        <dt>{t('adminTickets.content')}</dt><dd>{t(`adminTickets.kind.${report.contentKind}`, { defaultValue: report.contentKind })} · {report.contentId}</dd>
        <dt>{t('adminTickets.status')}</dt><dd>{t(`adminTickets.reportStatus.${report.status}`)}</dd>
        <dt>{t('adminTickets.openedAt')}</dt><dd>{report.createdAt}</dd>
        <dt>{t('adminTickets.handler')}</dt><dd>{report.assigneePseudo ?? '—'}</dd>
        <dt>{t('adminTickets.penalty')}</dt><dd>{report.trustPenalty}</dd>
        <dt>{t('adminTickets.reason')}</dt><dd>{report.reason || t('adminTickets.noReason')}</dd>
        <dt>{t('adminTickets.transcript')}</dt><dd>{report.evidenceTranscript ?? t('adminTickets.noTranscript')}</dd>
      </dl>
      {report.status === 'open' && (
        <>
          <label className="qzn-field">
            <span className="qzn-field-label">{t('adminTickets.gravityLabel', { pseudo })}</span>
            <select className="qzn-input" value={gravity} onChange={(e) => setGravity(Number(e.target.value))} data-testid={`admin-report-${report.id}-gravity`}>
              {GRAVITY_PENALTY.map((p, g) => <option key={g} value={g}>{`${g} · ${t(`adminTickets.gravity.${g}`)} (-${p})`}</option>)}
            </select>
          </label>
          <p className="qzn-admin-warn">{t('adminTickets.gravityWarning')}</p>
          <label className="qzn-field">
            <span className="qzn-field-label">{t('adminTickets.note')}</span>
            <input className="qzn-input" value={note} maxLength={500} onChange={(e) => setNote(e.target.value)} data-testid={`admin-report-${report.id}-note`} />
          </label>
          <div className="qzn-admin-row">
            <Button size="sm" loading={busy} disabled={busy} onClick={() => void act(true)} data-testid={`admin-report-${report.id}-resolve`}>
              {penalty > 0 ? t('adminTickets.resolveWith', { count: penalty }) : t('adminTickets.resolve')}
            </Button>
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void act(false)} data-testid={`admin-report-${report.id}-dismiss`}>{t('adminTickets.dismiss')}</Button>
          </div>
        </>
      )}
    </div>
  );
}

function ReportRow({ report, onChange }: { report: ReportTicket; onChange(r: ReportTicket): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <li data-testid={`admin-report-${report.id}`}>
      <button type="button" className="qzn-admin-linkrow" onClick={() => setOpen(!open)} aria-expanded={open}>
        <strong>{t(`adminTickets.category.${report.category}`)}</strong> · {report.targetPseudo ?? t('adminTickets.noTarget')} · {t(`adminTickets.reportStatus.${report.status}`)}
      </button>
      {open && <ReportDetail report={report} onChange={onChange} />}
    </li>
  );
}

type ReportFilter = 'open' | 'resolved' | 'dismissed' | 'all';

function ReportsTab() {
  const { t } = useTranslation();
  const [list, setList] = useState<ReportTicket[] | null>(null);
  const [filter, setFilter] = useState<ReportFilter>('open');
  const [byUser, setByUser] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      setList((await moderationApi.reports()).map(mapReport));
      setError(null);
    } catch (e) {
      setList([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  if (!list) return <Spinner />;
  const counts = reportCounts(list);
  const shown = filter === 'all' ? list : list.filter((r) => r.status === filter);
  const onChange = (r: ReportTicket) => setList((cur) => (cur ? replaceReport(cur, r) : cur));
  return (
    <div>
      <p className="qzn-muted">{t('adminTickets.reportsIntro')}</p>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      <div className="qzn-admin-row">
        {(['open', 'resolved', 'dismissed', 'all'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'secondary'} onClick={() => setFilter(f)} data-testid={`admin-reports-filter-${f}`}>
            {t(`adminTickets.filter.${f}`)} ({f === 'all' ? counts.total : counts[f]})
          </Button>
        ))}
        <Button size="sm" variant="ghost" onClick={() => setByUser(!byUser)} data-testid="admin-reports-view">{byUser ? t('adminTickets.viewByReport') : t('adminTickets.viewByUser')}</Button>
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminTickets.refresh')}</Button>
      </div>
      {shown.length === 0 ? <EmptyState title={t('adminTickets.empty')} /> : byUser ? (
        groupByTarget(shown).map((g) => (
          <section key={g.targetId ?? 'none'} className="qzn-admin-card" data-testid={`admin-report-group-${g.targetId ?? 'none'}`}>
            <h4>
              {g.targetPseudo ?? t('adminTickets.noTarget')} · {t('adminTickets.reportsCount', { count: g.reports.length })}
              {g.repeatOffender && <span className="qzn-admin-warn"> · {t('adminTickets.repeatOffender')}</span>}
            </h4>
            <p className="qzn-muted">{g.categories.map((c) => `${t(`adminTickets.category.${c.category}`)} ×${c.count}`).join(' · ')}</p>
            <ul className="qzn-admin-list">{g.reports.map((r) => <ReportRow key={r.id} report={r} onChange={onChange} />)}</ul>
          </section>
        ))
      ) : (
        <ul className="qzn-admin-list">{shown.map((r) => <ReportRow key={r.id} report={r} onChange={onChange} />)}</ul>
      )}
    </div>
  );
}

function TicketRow({ ticket, onChange }: { ticket: SupportTicket; onChange(t: SupportTicket): void }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<string>(ticket.status);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const [history, setHistory] = useState<TicketHistoryEntry[] | null>(null);
  const id = Number(ticket.id);
  const run = async (work: () => Promise<SupportTicketRecord>, summary: string) => {
    setBusy(true);
    try {
      onChange(mapTicket(await work()));
      showToast({ variant: 'success', title: t('adminTickets.ticketUpdated') });
      recordAction('ticket', summary, ticket.reporterId === null ? null : String(ticket.reporterId));
    } catch (e) {
      failed(t('adminTickets.failed'), e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className="qzn-admin-card" data-testid={`admin-ticket-${ticket.id}`}>
      <div className="qzn-admin-row">
        <strong>{ticket.subject}</strong>
        <span className="qzn-muted">{ticket.reporterPseudo} · {ticket.ticketType} · {ticket.createdAt}</span>
        <span data-testid={`admin-ticket-${ticket.id}-state`}>{t(`adminTickets.ticketStatus.${ticket.status}`)}</span>
        {ticket.assigneePseudo && <span className="qzn-muted">{t('adminTickets.claimed', { name: ticket.assigneePseudo })}</span>}
      </div>
      <p>{ticket.body}</p>
      <div className="qzn-admin-row">
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => moderationApi.claimTicket(id), `claim #${ticket.id}`)} data-testid={`admin-ticket-${ticket.id}-claim`}>{t('adminTickets.claim')}</Button>
        <select className="qzn-input" value={status} onChange={(e) => setStatus(e.target.value)} data-testid={`admin-ticket-${ticket.id}-status`}>
          {TICKET_STATUSES.map((s) => <option key={s} value={s}>{t(`adminTickets.ticketStatus.${s}`)}</option>)}
        </select>
        <input className="qzn-input" placeholder={t('adminTickets.ticketNote')} value={note} maxLength={1000} onChange={(e) => setNote(e.target.value)} data-testid={`admin-ticket-${ticket.id}-note`} />
        <Button size="sm" disabled={busy} onClick={() => void run(() => moderationApi.setTicketStatus(id, status, note.trim() === '' ? null : note.trim()), `status #${ticket.id} → ${status}`)} data-testid={`admin-ticket-${ticket.id}-apply`}>{t('adminTickets.apply')}</Button>
        <Button size="sm" variant="ghost" onClick={() => void moderationApi.ticketHistory(id).then(setHistory, (e: unknown) => failed(t('adminTickets.failed'), e))} data-testid={`admin-ticket-${ticket.id}-history`}>{t('adminTickets.history')}</Button>
      </div>
      {history && (history.length === 0 ? <p className="qzn-muted">{t('adminTickets.noHistory')}</p> : (
        <ol className="qzn-admin-list">{history.map((h) => <li key={h.id}>{h.createdAt} · {h.fromStatus ?? '∅'} → {h.toStatus}{h.actorUsername ? ` · ${h.actorUsername}` : ''}{h.note ? ` · ${h.note}` : ''}</li>)}</ol>
      ))}
    </li>
  );
}

type TicketFilter = 'open' | 'in_progress' | 'resolved' | 'closed' | 'all';

function SupportTab() {
  const { t } = useTranslation();
  const [list, setList] = useState<SupportTicket[] | null>(null);
  const [filter, setFilter] = useState<TicketFilter>('all');
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      setList((await moderationApi.tickets('all')).map(mapTicket));
      setError(null);
    } catch (e) {
      setList([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  if (!list) return <Spinner />;
  const shown = filter === 'all' ? list : list.filter((x) => x.status === filter);
  const onChange = (next: SupportTicket) => setList((cur) => (cur ? cur.map((x) => (x.id === next.id ? next : x)) : cur));
  return (
    <div>
      <div className="qzn-admin-row">
        {(['open', 'in_progress', 'resolved', 'closed', 'all'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'secondary'} onClick={() => setFilter(f)} data-testid={`admin-tickets-filter-${f}`}>{t(`adminTickets.filter.${f}`)}</Button>
        ))}
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminTickets.refresh')}</Button>
      </div>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {shown.length === 0 ? <EmptyState title={t('adminTickets.ticketsEmpty')} /> : (
        <ul className="qzn-admin-list">{shown.map((x) => <TicketRow key={x.id} ticket={x} onChange={onChange} />)}</ul>
      )}
    </div>
  );
}

export function TicketsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'reports' | 'support'>('reports');
  return (
    <div>
      <h2>{t('adminShell.sec.tickets.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        <Button size="sm" variant={tab === 'reports' ? 'primary' : 'secondary'} onClick={() => setTab('reports')} data-testid="admin-tickets-tab-reports">{t('adminTickets.tabReports')}</Button>
        <Button size="sm" variant={tab === 'support' ? 'primary' : 'secondary'} onClick={() => setTab('support')} data-testid="admin-tickets-tab-support">{t('adminTickets.tabSupport')}</Button>
      </div>
      {tab === 'reports' ? <ReportsTab /> : <SupportTab />}
    </div>
  );
}
