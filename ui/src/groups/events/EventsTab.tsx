// The group's events: the list with each member's answer and the confirmed
// count, and the form of a new event.
import { useEffect, useState, type FormEvent } from 'react';
import { CalendarPlus, MapPin, Users } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, Input, TextArea } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { eventsApi, type EventAnswer } from './api';
import { ANSWERS, EVENT_CATEGORIES, eventCategoryLabel, eventFromRow, eventWhen, sortEvents, startAtArg, upsertEvent, type GroupEvent } from './logic';
import './events.css';

interface Draft { title: string; start: string; category: string; place: string; description: string }
const emptyDraft: Draft = { title: '', start: '', category: 'meetup', place: '', description: '' };

function NewEventDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string; onClose: () => void; onCreated: (e: GroupEvent) => void }) {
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
    if (!draft.title.trim()) return setError('Donne un titre.');
    if (!draft.start.trim()) return setError('Choisis une date de début.');
    const startAt = startAtArg(draft.start);
    if (!startAt) return setError('Date de début invalide.');
    if (!useAuthStore.getState().token) return setError('Connecte-toi.');
    setBusy(true);
    try {
      const row = await eventsApi.create(groupId, {
        title: draft.title.trim(), startAt, description: draft.description.trim() || null, externalLocation: draft.place.trim() || null, category: draft.category,
      });
      onCreated(eventFromRow(row ?? {}));
      showToast({ variant: 'success', title: 'Événement créé' });
      onClose();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title="Nouvel événement">
      <form className="qzn-events-form" onSubmit={submit} data-testid="event-form">
        <Input label="Titre" value={draft.title} maxLength={200} onChange={set('title')} />
        <Input label="Début" type="datetime-local" value={draft.start} onChange={set('start')} />
        <label className="qzn-events-label">
          Type
          <select value={draft.category} onChange={set('category')}>
            {EVENT_CATEGORIES.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
          </select>
        </label>
        <Input label="Lieu" value={draft.place} maxLength={255} onChange={set('place')} />
        <TextArea label="Description" value={draft.description} onChange={set('description')} />
        {error && <p className="qzn-events-error" role="alert">{error}</p>}
        <footer><Button type="submit" loading={busy}>Créer</Button></footer>
      </form>
    </Dialog>
  );
}

function EventCard({ event, busy, onAnswer }: { event: GroupEvent; busy: boolean; onAnswer: (status: EventAnswer) => void }) {
  return (
    <li className="qzn-events-card" data-testid="group-event" data-event-id={event.id}>
      <header>
        <strong>{event.title}</strong>
        <span className="qzn-events-badge" data-category={event.category}>{eventCategoryLabel(event.category)}</span>
      </header>
      <small className="qzn-events-when">{eventWhen(event.startAt)}</small>
      {event.description && <p>{event.description}</p>}
      <p className="qzn-events-meta">
        {event.externalLocation && <span><MapPin size={12} /> {event.externalLocation}</span>}
        <span data-testid="event-confirmed"><Users size={12} /> {`${event.confirmed} confirmé${event.confirmed > 1 ? 's' : ''}`}</span>
        {event.host && <span>{`par ${event.host}`}</span>}
      </p>
      <div className="qzn-events-answers" role="group" aria-label="Ta réponse">
        {ANSWERS.map(([status, label]) => (
          <button key={status} type="button" aria-pressed={event.myResponse === status} disabled={busy} onClick={() => onAnswer(status)}>{label}</button>
        ))}
      </div>
    </li>
  );
}

export function EventsTab({ groupId }: { groupId: string }) {
  const [events, setEvents] = useState<GroupEvent[] | null>(null);
  const [error, setError] = useState(false);
  const [creating, setCreating] = useState(false);
  const [answering, setAnswering] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    setEvents(null);
    eventsApi.list(groupId).then(
      (rows) => {
        if (!live) return;
        setEvents(sortEvents((Array.isArray(rows) ? rows : []).map((r) => eventFromRow(r))));
        setError(false);
      },
      () => {
        if (!live) return;
        setEvents([]);
        setError(true);
      },
    );
    return () => {
      live = false;
    };
  }, [groupId]);
  // One answer at a time; the answer carries the event as it now stands.
  const answer = async (event: GroupEvent, status: EventAnswer) => {
    if (answering !== null) return;
    setAnswering(event.id);
    try {
      const row = await eventsApi.respond(event.id, status);
      setEvents((list) => upsertEvent(list ?? [], eventFromRow(row ?? {})));
    } catch (e) {
      showToast({ variant: 'danger', title: 'Réponse impossible', description: errorText(e), userError: true });
    } finally {
      setAnswering(null);
    }
  };
  return (
    <div className="qzn-events" data-testid="group-events">
      <div className="qzn-events-top">
        <h3>Événements</h3>
        <Button size="sm" leftIcon={<CalendarPlus size={14} />} onClick={() => setCreating(true)}>Créer</Button>
      </div>
      {error && <p className="qzn-events-error" role="alert">Chargement impossible</p>}
      {events === null ? (
        <p className="qzn-events-muted">Chargement…</p>
      ) : events.length === 0 ? (
        !error && <EmptyState title="Aucun événement à venir" description="Crée le premier événement du groupe — il apparaîtra dans le calendrier et rappellera les membres le jour même." />
      ) : (
        <ul className="qzn-events-list">
          {events.map((e) => <EventCard key={e.id} event={e} busy={answering !== null} onAnswer={(status) => void answer(e, status)} />)}
        </ul>
      )}
      <NewEventDialog open={creating} groupId={groupId} onClose={() => setCreating(false)} onCreated={(e) => setEvents((list) => upsertEvent(list ?? [], e))} />
    </div>
  );
}
