// The parties area as the shell sees it: the parties screen.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const parties = defineArea({
  name: 'parties',
  screens: {
    Parties: lazyScreen(() => import('./screens/Parties'), 'Parties'),
  },
  views: {
    parties: { title: 'Parties · Tous les types', screen: 'Parties' },
  },
});
