// The group's events: the list with each member's answer and the confirmed
// count, and the form of a new event.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { CalendarPlus, MapPin, Users } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, Input, TextArea } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useReloadStamp } from '../../shell/usePolling';
import { eventsApi, type EventAnswer } from './api';
import { ANSWERS, EVENT_CATEGORIES, eventCategoryLabel, eventWhen, sortEvents, startAtArg, upsertEvent, type GroupEvent } from './logic';
import './events.css';
import { useTranslation } from 'react-i18next';

interface Draft { title: string; start: string; category: string; place: string; description: string }
const emptyDraft: Draft = { title: '', start: '', category: 'meetup', place: '', description: '' };

function NewEventDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string; onClose: () => void; onCreated: (e: GroupEvent) => void }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<Draft>(emptyDraft);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (open) {
      setDraft(emptyDraft);
      setError(null);
    }
  }, [open]);
  const set = (k: keyof Draft) => (e: { target: { value: string } }) => setDraft((d) => ({ ...d, [k]: e.target.value }));
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!draft.title.trim()) return setError(t('groupEvents.form.titleMissing', 'Donne un titre.'));
    if (!draft.start.trim()) return setError(t('groupEvents.form.startMissing', 'Choisis une date de début.'));
    const startAt = startAtArg(draft.start);
    if (!startAt) return setError(t('groupEvents.form.startInvalid', 'Date de début invalide.'));
    if (!useAuthStore.getState().token) return setError(t('groupEvents.form.signIn', 'Connecte-toi.'));
    setBusy(true);
    try {
      const row = await eventsApi.create(groupId, {
        title: draft.title.trim(), startAt, description: draft.description.trim() || null, externalLocation: draft.place.trim() || null, category: draft.category,
      });
      onCreated(row);
      showToast({ variant: 'success', title: t('groupEvents.created', 'Événement créé') });
      onClose();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('groupEvents.newEvent', 'Nouvel événement')}>
      <form className="qzn-events-form" onSubmit={submit} data-testid="event-form">
        <Input label={t('groupEvents.form.title', 'Titre')} value={draft.title} maxLength={200} onChange={set('title')} />
        <Input label={t('groupEvents.form.start', 'Début')} type="datetime-local" value={draft.start} onChange={set('start')} />
        <label className="qzn-events-label">
          {t('groupEvents.form.type', 'Type')}
          <select value={draft.category} onChange={set('category')}>
            {EVENT_CATEGORIES.map(([id]) => <option key={id} value={id}>{eventCategoryLabel(id)}</option>)}
          </select>
        </label>
        <Input label={t('groupEvents.form.place', 'Lieu')} value={draft.place} maxLength={255} onChange={set('place')} />
        <TextArea label={t('groupEvents.form.description', 'Description')} value={draft.description} onChange={set('description')} />
        {error && <p className="qzn-events-error" role="alert" dir="auto">{error}</p>}
        <footer><Button type="submit" loading={busy}>{t('groupEvents.create', 'Créer')}</Button></footer>
      </form>
    </Dialog>
  );
}

function EventCard({ event, busy, onAnswer }: { event: GroupEvent; busy: boolean; onAnswer: (status: EventAnswer) => void }) {
  const { t } = useTranslation();
  return (
    <li className="qzn-events-card" data-testid="group-event" data-event-id={event.id}>
      <header>
        <strong><bdi>{event.title}</bdi></strong>
        <span className="qzn-events-badge" data-category={event.category}>{eventCategoryLabel(event.category)}</span>
      </header>
      <small className="qzn-events-when">{eventWhen(event.startAt)}</small>
      {event.description && <p dir="auto">{event.description}</p>}
      <p className="qzn-events-meta">
        {event.externalLocation && <span><MapPin size={12} /> <bdi>{event.externalLocation}</bdi></span>}
        <span data-testid="event-confirmed"><Users size={12} /> {t('groupEvents.confirmed', { count: event.confirmed, defaultValue_one: '{{count}} confirmé', defaultValue_other: '{{count}} confirmés' })}</span>
        {event.host && <span>{t('groupEvents.by', 'par {{name}}', { name: event.host })}</span>}
      </p>
      <div className="qzn-events-answers" role="group" aria-label={t('groupEvents.yourAnswer', 'Ta réponse')}>
        {ANSWERS.map(([status, label]) => (
          <button key={status} type="button" aria-pressed={event.myResponse === status} disabled={busy} onClick={() => onAnswer(status)}>{t(`groupEvents.answer.${status}`, label)}</button>
        ))}
      </div>
    </li>
  );
}

export function EventsTab({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const [events, setEvents] = useState<GroupEvent[] | null>(null);
  const [error, setError] = useState(false);
  const [creating, setCreating] = useState(false);
  const [answering, setAnswering] = useState<number | null>(null);
  // A read that failed runs again once calls answer again; the events shown
  // stay meanwhile, and only another group starts from none.
  const again = useReloadStamp(error);
  const shownGroup = useRef<string | null>(null);
  useEffect(() => {
    let live = true;
    if (shownGroup.current !== groupId) setEvents(null);
    shownGroup.current = groupId;
    eventsApi.list(groupId).then(
      (rows) => {
        if (!live) return;
        setEvents(sortEvents(rows));
        setError(false);
      },
      () => {
        if (!live) return;
        setError(true);
      },
    );
    return () => {
      live = false;
    };
  }, [groupId, again]);
  // One answer at a time; the answer carries the event as it now stands.
  const answer = async (event: GroupEvent, status: EventAnswer) => {
    if (answering !== null) return;
    setAnswering(event.id);
    try {
      const row = await eventsApi.respond(event.id, status);
      setEvents((list) => upsertEvent(list ?? [], row));
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupEvents.answerFailed', 'Réponse impossible'), description: errorText(e), userError: true });
    } finally {
      setAnswering(null);
    }
  };
  return (
    <div className="qzn-events" data-testid="group-events">
      <div className="qzn-events-top">
        <h3>{t('groupEvents.title', 'Événements')}</h3>
        <Button size="sm" leftIcon={<CalendarPlus size={14} />} onClick={() => setCreating(true)}>{t('groupEvents.create', 'Créer')}</Button>
      </div>
      {error && <p className="qzn-events-error" role="alert">{t('groupEvents.loadFailed', 'Chargement impossible')}</p>}
      {events === null ? (
        !error && <p className="qzn-events-muted">{t('groupEvents.loading', 'Chargement…')}</p>
      ) : events.length === 0 ? (
        !error && <EmptyState title={t('groupEvents.none', 'Aucun événement à venir')} description={t('groupEvents.noneHint', 'Crée le premier événement du groupe — il apparaîtra dans le calendrier et rappellera les membres le jour même.')} />
      ) : (
        <ul className="qzn-events-list">
          {events.map((e) => <EventCard key={e.id} event={e} busy={answering !== null} onAnswer={(status) => void answer(e, status)} />)}
        </ul>
      )}
      <NewEventDialog open={creating} groupId={groupId} onClose={() => setCreating(false)} onCreated={(e) => setEvents((list) => upsertEvent(list ?? [], e))} />
    </div>
  );
}
