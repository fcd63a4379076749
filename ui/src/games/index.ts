// The games area as the shell sees it: the mini-games library.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const games = defineArea({
  name: 'games',
  screens: {
    MiniGamesHub: lazyScreen(() => import('./screens/MiniGamesHub'), 'MiniGamesHub'),
  },
  views: {
    minigameshub: { title: 'Mini-Games · Bibliothèque', screen: 'MiniGamesHub' },
  },
});

// What the other areas read of this one.

// Helpers
export { gameById } from './catalogue';
