// The groups area as the shell sees it: the groups, the forum globe, the calendar and events.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const groups = defineArea({
  name: 'groups',
  screens: {
    Groupes: lazyScreen(() => import('./screens/Groupes'), 'Groupes'),
    Globe: lazyScreen(() => import('./screens/Globe'), 'Globe'),
    CalendarHub: lazyScreen(() => import('./screens/CalendarHub'), 'CalendarHub'),
    Events: lazyScreen(() => import('./screens/CalendarHub'), 'Events'),
    Calendar: lazyScreen(() => import('./screens/CalendarHub'), 'Calendar'),
  },
  views: {
    events: { title: 'Événements', screen: 'Events' },
    calendar: { title: 'Calendrier', screen: 'Calendar' },
  },
});
