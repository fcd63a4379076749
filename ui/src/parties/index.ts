// The parties area as the shell sees it: the parties screen and the
// invitation watcher that the layout mounts over every screen.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const parties = defineArea({
  name: 'parties',
  screens: {
    Parties: lazyScreen(() => import('./screens/Parties'), 'Parties'),
    PartyInviteWatcher: lazyScreen(() => import('./InviteWatcher'), 'PartyInviteWatcher'),
  },
  views: {
    parties: { title: 'Parties · Tous les types', screen: 'Parties' },
  },
});
