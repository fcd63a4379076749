// The two views of the calendar hub: the month grid with its day panel, and
// the list filtered by place and answers. Answers on a group event are sent
// to the group, so the hub and the group's Events tab agree; other answers
// stay on the device.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { ChevronLeft, ChevronRight } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { EmptyState, Button, UserText } from '../../shell/kit';
import { geoscopeLabel, useGeoscopeStore } from '../../shell/geoscope';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { eventsApi } from '../events/api';
import { useEventsStore } from './store';
import {
  CATEGORY_COLOUR, CATEGORY_TEXT, GROUP_ANSWER, applyFilter, dayDots, dayKey, eventsByDay, groupEventId, hourMinute, inScope, monthGrid, startOf,
  type CalendarCategory, type CalendarEvent, type ListFilter, type Rsvp,
} from './logic';
import { formatDate, formatDateTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';

const RSVP_TEXT: [Rsvp, string, string][] = [
  ['yes', 'rsvpYes', 'Oui'],
  ['maybe', 'rsvpMaybe', 'Peut-être'],
  ['no', 'rsvpNo', 'Non'],
];

/** Sets or clears the answer; a group event's answer goes to its group. */
async function answer(event: CalendarEvent, value: Rsvp) {
  const { rsvp, actions } = useEventsStore.getState();
  const previous = rsvp[event.id];
  if (previous === value) {
    actions.clearRsvp(event.id);
    return;
  }
  actions.setRsvp(event.id, value);
  const groupEvent = groupEventId(event.id);
  if (groupEvent === null) return;
  try {
    const row = await eventsApi.respond(groupEvent, GROUP_ANSWER[value]);
    useEventsStore.setState((st) => ({ events: st.events.map((e) => (e.id === event.id ? { ...e, confirmed: row.confirmed } : e)) }));
  } catch (e) {
    if (previous) actions.setRsvp(event.id, previous);
    else actions.clearRsvp(event.id);
    showToast({ variant: 'danger', title: tr('groupEvents.answerFailed', 'Réponse impossible'), description: errorText(e), userError: true });
  }
}

function CategoryBadge({ category }: { category: CalendarCategory }) {
  const { t } = useTranslation();
  const [key, fr] = CATEGORY_TEXT[category];
  return <span className="qzn-cal-badge" style={{ borderColor: CATEGORY_COLOUR[category], color: CATEGORY_COLOUR[category] }}>{t(`calendar.${key}`, fr)}</span>;
}

function RsvpButtons({ event, prefixed }: { event: CalendarEvent; prefixed?: boolean }) {
  const { t } = useTranslation();
  const mine = useEventsStore((st) => st.rsvp[event.id]);
  return (
    <div className="qzn-events-answers" role="group" aria-label={t('calendar.rsvpGroup', 'Ta réponse')}>
      {RSVP_TEXT.map(([value, key, fr]) => {
        const label = t(`calendar.${key}`, fr);
        return (
          <button key={value} type="button" aria-pressed={mine === value} onClick={() => void answer(event, value)}>
            {prefixed ? t('calendar.rsvpLabel', 'RSVP {{label}}', { label }) : label}
          </button>
        );
      })}
    </div>
  );
}

// ---- month --------------------------------------------------------------------

function DayPanel({ day, events, onClose }: { day: Date; events: CalendarEvent[]; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <>
      <button type="button" className="qzn-cal-backdrop" aria-label={t('calendar.close', 'Fermer')} onClick={onClose} />
      <aside className="qzn-cal-day" data-testid="calendar-day" aria-label={formatDate(day, { dateStyle: 'full' }, i18n.language)}>
        <header>
          <div>
            <small className="qzn-cal-weekname">{formatDate(day, { weekday: 'long' }, i18n.language)}</small>
            <h3>{formatDate(day, { day: 'numeric', month: 'long', year: 'numeric' }, i18n.language)}</h3>
            <small>{events.length ? t('calendar.eventCount', '{{count}} événement', { count: events.length }) : t('calendar.noEvent', 'Aucun événement')}</small>
          </div>
          <button type="button" className="qzn-cal-close" aria-label={t('calendar.close', 'Fermer')} onClick={onClose}><X size={16} /></button>
        </header>
        {events.length === 0 ? (
          <EmptyState title={t('calendar.freeDay', 'Journée libre')} description={t('calendar.freeDayHint', 'Sélectionne un autre jour ou ajoute un événement.')} />
        ) : (
          <ul className="qzn-cal-items">
            {events.map((e) => {
              const at = startOf(e);
              return (
                <li key={e.id} className="qzn-events-card" data-testid="calendar-event" data-event-id={e.id}>
                  <header><UserText as="strong">{e.title}</UserText><CategoryBadge category={e.category} /></header>
                  <small className="qzn-events-when">{at ? hourMinute(at) : ''} · {e.location}</small>
                  {e.host && <small>{t('calendar.by', 'par {{host}}', { host: e.host })}</small>}
                  <small data-testid="calendar-confirmed">{t('calendar.confirmed', '{{count}} confirmé', { count: e.confirmed })}</small>
                  <RsvpButtons event={e} />
                </li>
              );
            })}
          </ul>
        )}
      </aside>
    </>
  );
}

export function MonthView({ events }: { events: CalendarEvent[] }) {
  const { t, i18n } = useTranslation();
  const today = new Date();
  const [month, setMonth] = useState({ year: today.getFullYear(), month: today.getMonth() });
  const [selected, setSelected] = useState<Date | null>(null);
  const byDay = useMemo(() => eventsByDay(events), [events]);
  const days = monthGrid(month.year, month.month);
  const inMonth = days.filter((d) => d.getMonth() === month.month).reduce((sum, d) => sum + (byDay.get(dayKey(d))?.length ?? 0), 0);
  const weekdays = days.slice(0, 7).map((d) => formatDate(d, { weekday: 'short' }, i18n.language));
  const title = formatDate(new Date(month.year, month.month, 1), { month: 'long', year: 'numeric' }, i18n.language).toUpperCase();
  const move = (delta: number) => setMonth((m) => {
    const d = new Date(m.year, m.month + delta, 1);
    return { year: d.getFullYear(), month: d.getMonth() };
  });
  const todayKey = dayKey(today);
  const closePanel = useCallback(() => setSelected(null), []);
  return (
    <div className={`qzn-cal-month-wrap${selected ? ' with-day' : ''}`}>
      <div className="qzn-cal-month" data-testid="calendar-month">
        <header className="qzn-cal-head">
          <div>
            <h3>{title}</h3>
            <small>{t('calendar.eventCount', '{{count}} événement', { count: inMonth })}</small>
          </div>
          <div className="qzn-cal-nav">
            <Button size="sm" variant="secondary" onClick={() => { setMonth({ year: today.getFullYear(), month: today.getMonth() }); setSelected(today); }}>{t('calendar.today', "Aujourd'hui")}</Button>
            <button type="button" className="qzn-cal-arrow" aria-label={t('calendar.previous', 'Mois précédent')} onClick={() => move(-1)}><ChevronLeft size={16} /></button>
            <button type="button" className="qzn-cal-arrow" aria-label={t('calendar.next', 'Mois suivant')} onClick={() => move(1)}><ChevronRight size={16} /></button>
          </div>
        </header>
        <div className="qzn-cal-grid" role="grid">
          {weekdays.map((w) => <div key={w} className="qzn-cal-weekday" role="columnheader">{w}</div>)}
          {days.map((d) => {
            const key = dayKey(d);
            const list = byDay.get(key) ?? [];
            const { dots, more } = dayDots(list);
            const classes = ['qzn-cal-cell', d.getMonth() !== month.month ? 'out' : '', key === todayKey ? 'today' : '', selected && dayKey(selected) === key ? 'selected' : ''].filter(Boolean).join(' ');
            return (
              <button key={key} type="button" role="gridcell" className={classes} data-day={key} onClick={() => setSelected(d)} aria-label={`${formatDate(d, { day: 'numeric', month: 'long' }, i18n.language)}${list.length ? ` · ${list.length}` : ''}`}>
                <span className="qzn-cal-num">{d.getDate()}</span>
                {list.length > 0 && <small className="qzn-cal-count">{list.length}</small>}
                <span className="qzn-cal-dots">
                  {dots.map((c) => <i key={c} style={{ background: CATEGORY_COLOUR[c] }} />)}
                  {more > 0 && <small>+{more}</small>}
                </span>
              </button>
            );
          })}
        </div>
      </div>
      {selected && <DayPanel day={selected} events={byDay.get(dayKey(selected)) ?? []} onClose={closePanel} />}
    </div>
  );
}

// ---- list -------------------------------------------------------------------------

export function ListView({ events }: { events: CalendarEvent[] }) {
  const { t, i18n } = useTranslation();
  const scope = useGeoscopeStore();
  const rsvp = useEventsStore((st) => st.rsvp);
  const filter = useEventsStore((st) => st.filter);
  const setFilter = useEventsStore((st) => st.actions.setFilter);
  const local = useMemo(() => inScope(events, scope), [events, scope]);
  const shown = applyFilter(local, filter, rsvp);
  const mine = applyFilter(local, 'mine', rsvp).length;
  const scoped = scope.kind !== 'world';
  const place = geoscopeLabel(scope);
  const filters: [ListFilter, string, string][] = [['all', 'filterAll', 'Tous'], ['mine', 'filterMine', 'Mes RSVP'], ['association', 'filterAssociation', 'Associatif']];
  const empty = () => {
    if (scoped) {
      return (
        <EmptyState
          title={t('calendar.emptyScope', 'Aucun événement à {{scope}}', { scope: place })}
          description={t('calendar.emptyScopeHint', 'Élargis ta zone (monde entier) ou ouvre le Globe pour choisir une autre ville/pays.')}
          action={
            <div className="qzn-events-answers">
              <Button size="sm" onClick={() => useGeoscopeStore.getState().clearToWorld()}>{t('calendar.world', 'Monde entier')}</Button>
              <Button size="sm" variant="secondary" onClick={() => useNavigationStore.getState().actions.setScope('globe')}>{t('calendar.openGlobe', 'Ouvrir le Globe')}</Button>
            </div>
          }
        />
      );
    }
    const hint = filter === 'mine'
      ? t('calendar.emptyMine', "Tu n'as RSVP à rien pour l'instant. Choisis Oui/Peut-être sur un événement.")
      : filter === 'association' ? t('calendar.emptyAssociation', 'Aucun événement associatif à venir.') : t('calendar.emptyAll', 'Reviens plus tard — la liste se met à jour automatiquement.');
    return <EmptyState title={t('calendar.noEvent', 'Aucun événement')} description={hint} />;
  };
  return (
    <div className="qzn-cal-list" data-testid="calendar-list">
      <header className="qzn-cal-head">
        <small>
          {t('calendar.subtitle', '{{count}} à venir · {{mine}} RSVP', { count: local.length, mine })}
          {scoped ? ` · ${place}` : ''}
        </small>
        <div className="qzn-cal-filters" role="tablist">
          {filters.map(([id, key, fr]) => (
            <button key={id} type="button" role="tab" aria-selected={filter === id} onClick={() => setFilter(id)}>
              {t(`calendar.${key}`, fr)} <small>{applyFilter(local, id, rsvp).length}</small>
            </button>
          ))}
        </div>
      </header>
      {shown.length === 0 ? empty() : (
        <ul className="qzn-events-list">
          {shown.map((e) => {
            const at = startOf(e);
            return (
              <li key={e.id} className="qzn-events-card" data-testid="calendar-event" data-event-id={e.id}>
                <header><UserText as="strong">{e.title}</UserText><CategoryBadge category={e.category} /></header>
                <small className="qzn-events-when">
                  {at ? formatDateTime(at, { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }, i18n.language) : ''} · {e.location}
                </small>
                {e.host && <small>{t('calendar.by', 'par {{host}}', { host: e.host })}</small>}
                {e.description && <UserText as="p">{e.description}</UserText>}
                <small data-testid="calendar-confirmed">{t('calendar.confirmed', '{{count}} confirmé', { count: e.confirmed })}</small>
                <RsvpButtons event={e} prefixed />
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
