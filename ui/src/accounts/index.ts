// The accounts area as the shell sees it: its settings screen and the tier hub.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const accounts = defineArea({
  name: 'accounts',
  screens: {
    Settings: lazyScreen(() => import('./screens/Settings'), 'Settings'),
    TierHub: lazyScreen(() => import('./tierhub/TierHub'), 'TierHub'),
  },
  views: {
    tierhub: { title: 'Tier Hub', screen: 'TierHub' },
  },
});
