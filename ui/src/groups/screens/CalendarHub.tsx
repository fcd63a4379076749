// The calendar hub: the events of the user's groups and the streams and
// watch parties of followed people, as a month calendar or as a list with
// the user's answers.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CalendarDays, ListChecks } from 'lucide-react';
import { useAuthStore } from '../../shell/stores/auth';
import { useReloadWhenBack } from '../../shell/usePolling';
import { ListView, MonthView } from '../calendar/CalendarViews';
import { useEventsStore } from '../calendar/store';
import '../events/events.css';
import '../calendar/calendar.css';

type HubTab = 'calendar' | 'events';
export const HUB_TAB_KEY = 'qu3nzo.calendarhub.tab';

function storedTab(): HubTab | null {
  try {
    const v = localStorage.getItem(HUB_TAB_KEY);
    return v === 'calendar' || v === 'events' ? v : null;
  } catch {
    return null;
  }
}

export function CalendarHub({ initialTab }: { initialTab?: HubTab } = {}) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const events = useEventsStore((st) => st.events);
  const error = useEventsStore((st) => st.error);
  const loading = useEventsStore((st) => st.loading);
  const [tab, setTab] = useState<HubTab>(() => initialTab ?? storedTab() ?? 'calendar');
  useEffect(() => {
    try {
      localStorage.setItem(HUB_TAB_KEY, tab);
    } catch {
      /* the choice stays for this page */
    }
  }, [tab]);
  useEffect(() => {
    if (token) void useEventsStore.getState().actions.hydrateFromBackend();
  }, [token]);
  // Events that failed while the client or its database could not be reached
  // load again as soon as calls answer again.
  useReloadWhenBack(() => useEventsStore.getState().actions.hydrateFromBackend(), !!error);
  const tabs: [HubTab, string, string, string, string, typeof CalendarDays][] = [
    ['calendar', 'tabCalendar', 'Calendrier', 'tabCalendarHint', 'Vue mois · dots catégories', CalendarDays],
    ['events', 'tabEvents', 'Événements', 'tabEventsHint', 'Liste RSVP · associatif · tournois', ListChecks],
  ];
  return (
    <section className="qzn-cal" data-testid="calendar-hub">
      <header className="qzn-cal-top">
        <h2>{t('calendar.hubTitle', 'Hub Calendrier')}</h2>
        <div className="qzn-cal-tabs" role="tablist" aria-label={t('calendar.hubTitle', 'Hub Calendrier')}>
          {tabs.map(([id, key, fr, hintKey, hint, Icon]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
              <Icon size={16} />
              <span>{t(`calendar.${key}`, fr)}</span>
              <small>{t(`calendar.${hintKey}`, hint)}</small>
            </button>
          ))}
        </div>
      </header>
      {error && <p className="qzn-events-error" role="alert">{error}</p>}
      {loading && events.length === 0 && <p className="qzn-events-muted">{t('calendar.loading', 'Chargement…')}</p>}
      {tab === 'calendar' ? <MonthView events={events} /> : <ListView events={events} />}
    </section>
  );
}

/** The hub opened on its month view. */
export const Calendar = () => <CalendarHub initialTab="calendar" />;
/** The hub opened on its list. */
export const Events = () => <CalendarHub initialTab="events" />;
