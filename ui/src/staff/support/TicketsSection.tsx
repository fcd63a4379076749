// Settings › Support & tickets: the user's own tickets with their status, and
// the form that opens a new one (about a bug, a user or anything else).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { usePolling } from '../../shell/usePolling';
import { showToast } from '../../shell/toasts';
import { tickets, type MyTicket, type TicketType } from '../api';
import './support.css';
import { BODY_MAX, SUBJECT_MAX, TICKET_TYPES, capText, submitTicket, ticketStatus, ticketTime, ticketType, type FormRefusal } from './tickets';

const TICKETS_POLL_MS = 10_000;

export function TicketsSection() {
  const { t, i18n } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [list, setList] = useState<MyTicket[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [type, setType] = useState<TicketType>('bug');
  const [pseudo, setPseudo] = useState('');
  const [subject, setSubject] = useState('');
  const [body, setBody] = useState('');
  const [refusal, setRefusal] = useState<FormRefusal | string | null>(null);
  const [sending, setSending] = useState(false);
  const alive = useRef(true);

  const load = useCallback(async (quiet = false) => {
    if (!token) {
      setList([]);
      return;
    }
    try {
      const rows = await tickets.mine();
      if (alive.current) {
        setList(rows);
        setListError(null);
      }
    } catch (err) {
      if (alive.current && !quiet) {
        setList((prev) => prev ?? []);
        setListError(errorText(err));
      }
    }
  }, [token]);
  // Staff move tickets meanwhile: the list follows without reopening the section.
  usePolling(() => load(true), TICKETS_POLL_MS, !!token);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const send = async () => {
    if (sending) return;
    setSending(true);
    setRefusal(null);
    try {
      const outcome = await submitTicket(!!token, { ticketType: type, pseudo, subject, body });
      if (!alive.current) return;
      if ('refusal' in outcome) {
        setRefusal(outcome.refusal);
        return;
      }
      setPseudo('');
      setSubject('');
      setBody('');
      showToast({ variant: 'success', title: t('support.sent', 'Ticket envoyé'), description: t('support.sentBody', 'Le staff a été notifié. Tu seras prévenu de son évolution.') });
      await load();
    } catch (err) {
      if (alive.current) setRefusal(errorText(err));
    } finally {
      if (alive.current) setSending(false);
    }
  };

  const refusalText = refusal === null ? null : typeof refusal === 'string' ? refusal : t(refusal.key, refusal.text, refusal.values ?? {});
  return (
    <div className="qzn-settings-section" data-testid="tickets-section">
      <h3>{t('support.newTicket', 'Ouvrir un ticket')}</h3>
      <label className="qzn-field">
        <span>{t('support.type', 'Type')}</span>
        <select className="qzn-input" value={type} onChange={(e) => setType(e.target.value as TicketType)} data-testid="ticket-type">
          {TICKET_TYPES.map((x) => <option key={x.id} value={x.id}>{`${x.emoji} ${t(`support.types.${x.id}`, x.label)}`}</option>)}
        </select>
      </label>
      {type === 'user' && (
        <label className="qzn-field">
          <span>{t('support.target', "Pseudo de l'utilisateur concerné")}</span>
          <input className="qzn-input" value={pseudo} onChange={(e) => setPseudo(e.target.value)} data-testid="ticket-target" />
        </label>
      )}
      <label className="qzn-field">
        <span>{t('support.subject', 'Sujet')}</span>
        <input className="qzn-input" value={subject} maxLength={SUBJECT_MAX} onChange={(e) => setSubject(capText(e.target.value, SUBJECT_MAX))} data-testid="ticket-subject" />
      </label>
      <label className="qzn-field">
        <span>{t('support.body', 'Message')} <small data-testid="ticket-counter">{Array.from(body).length}/{BODY_MAX}</small></span>
        <textarea className="qzn-input qzn-textarea" rows={5} value={body} onChange={(e) => setBody(capText(e.target.value, BODY_MAX))} data-testid="ticket-description" />
      </label>
      {refusalText && <p className="qzn-form-alert" role="alert" data-testid="ticket-message">{refusalText}</p>}
      <Button onClick={send} loading={sending} data-testid="ticket-submit">{t('support.submit', 'Envoyer le ticket')}</Button>

      <h3>{t('support.mine', 'Mes tickets')}</h3>
      {listError && <p className="qzn-form-alert" role="alert" data-testid="tickets-error">{listError}</p>}
      <ul className="qzn-tickets" data-testid="tickets-list" aria-busy={list === null}>
        {list === null && [0, 1, 2].map((i) => <li key={i} className="qzn-skeleton" data-testid="tickets-placeholder" />)}
        {list?.length === 0 && <li className="qzn-muted" data-testid="tickets-empty">{t('support.none', "Tu n'as encore ouvert aucun ticket.")}</li>}
        {list?.map((x) => {
          const kind = ticketType(x.ticketType);
          const status = ticketStatus(x.status);
          return (
            <li key={x.id} className="qzn-ticket" data-testid={`ticket-${x.id}`} data-status={x.status}>
              <strong>{kind.emoji} {x.subject}</strong>
              <span className={`qzn-ticket-status ${status.tone}`} data-testid={`ticket-${x.id}-status`}>{status.emoji} {t(`support.statuses.${status.id}`, status.label)}</span>
              <p>{x.body}</p>
              <small className="qzn-muted">
                {t(`support.types.${kind.id}`, kind.label)}
                {x.targetUsername ? t('support.targetLine', ' · cible : {{name}}', { name: x.targetUsername }) : ''}
                {' · '}
                {ticketTime(x.createdAt, i18n.language)}
              </small>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
