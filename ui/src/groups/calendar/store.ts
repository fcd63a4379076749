// The calendar's store: the merged events, the user's answers and the list
// filter. Answers and filter are kept on the device for each account.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { errorText } from '../../shell/bridge';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { persistedForAccount } from '../../shell/stores/persist';
import { eventsApi } from '../events/api';
import { calendarEventFromRow, type CalendarEvent, type ListFilter, type Rsvp } from './logic';

interface EventsState {
  events: CalendarEvent[];
  rsvp: Record<string, Rsvp>;
  filter: ListFilter;
  loading: boolean;
  error: string | null;
  loadedAt: number | null;
  actions: {
    setRsvp(id: string, value: Rsvp): void;
    clearRsvp(id: string): void;
    setFilter(f: ListFilter): void;
    hydrateFromBackend(): Promise<void>;
  };
}

export const useEventsStore = keepPerAccount(create<EventsState>()(
  persist(
    (set, get) => ({
      events: [],
      rsvp: {},
      filter: 'all',
      loading: false,
      error: null,
      loadedAt: null,
      actions: {
        setRsvp: (id, value) => set({ rsvp: { ...get().rsvp, [id]: value } }),
        clearRsvp: (id) => {
          const { [id]: _gone, ...rest } = get().rsvp;
          set({ rsvp: rest });
        },
        setFilter: (filter) => set({ filter }),
        hydrateFromBackend: async () => {
          if (!useAuthStore.getState().token || get().loading) return;
          set({ loading: true });
          try {
            const rows = await eventsApi.calendar();
            set({ events: rows.map(calendarEventFromRow), loadedAt: Date.now(), error: null });
          } catch (e) {
            set({ error: errorText(e) });
          } finally {
            set({ loading: false });
          }
        },
      },
    }),
    persistedForAccount('qu3nzo-events-v1', 0, (s) => ({ rsvp: s.rsvp, filter: s.filter })),
  ),
));
