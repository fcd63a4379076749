// The groups area as the shell sees it: the groups, the forum globe, the calendar and events,
// and the task board's tickets.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { onGroupJoined } from '../accounts';
import { serveGroups } from '../social';
import { noticeChannelMessage } from './channels/notices';
import { useGroupsStore } from './stores/groups';

export const groups = defineArea({
  name: 'groups',
  screens: {
    Groupes: lazyScreen(() => import('./screens/Groupes'), 'Groupes'),
    Globe: lazyScreen(() => import('./screens/Globe'), 'Globe'),
    CalendarHub: lazyScreen(() => import('./screens/CalendarHub'), 'CalendarHub'),
    Events: lazyScreen(() => import('./screens/CalendarHub'), 'Events'),
    Calendar: lazyScreen(() => import('./screens/CalendarHub'), 'Calendar'),
    Tickets: lazyScreen(() => import('./taskboard/Tickets'), 'Tickets'),
  },
  views: {
    events: { title: 'Événements', screen: 'Events' },
    calendar: { title: 'Calendrier', screen: 'Calendar' },
    tickets: { title: 'Tickets', screen: 'Tickets' },
  },
  // A new message of a channel, once the social area has stored it: its unread count and notice.
  frames: { 'chat.message.created': noticeChannelMessage },
});

// A group joined from the settings (a game's suggested group) joins the list.
onGroupJoined(() => useGroupsStore.getState().actions.bumpRevision());

// The social screens read the own groups, open one and tell of a group joined through its store.
serveGroups(useGroupsStore);

// What the other areas read of this one.

// Stores
export { useGroupsStore } from './stores/groups';

// Helpers
export { useEventReminders } from './calendar/reminders';
export { forumApi } from './forum/api';
export { rowToGroup } from './logic';
export { hasGroupPermission, rolesOf, useIsPlatformAdmin } from './permissions';

// Types
export type { GroupSummary } from './stores/groups';
export type { Presence } from './voice/logic';
