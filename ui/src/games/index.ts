// The games area as the shell sees it: the mini-games library.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';

export const games = defineArea({
  name: 'games',
  screens: {
    MiniGamesHub: lazyScreen(() => import('./screens/MiniGamesHub'), 'MiniGamesHub'),
  },
  views: {
    minigameshub: { title: 'Mini-Games · Bibliothèque', screen: 'MiniGamesHub' },
  },
});

// Its section of the staff console: each game's figures, switched off or
// its scores cleared by the staff.
registerSlot('staffConsoleSection', { id: 'minigames', load: () => import('./staff/MinigamesSection').then((m) => m.MinigamesSection) });

// What the other areas read of this one.

// Helpers
export { gameById } from './catalogue';
