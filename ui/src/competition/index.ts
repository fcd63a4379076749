// The competition area as the shell sees it: game statistics, tournaments, leagues and matchmaking.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';
import { registerPlaceTabItems } from '../social';

export const competition = defineArea({
  name: 'competition',
  screens: {
    GameStats: lazyScreen(() => import('./screens/GameStats'), 'GameStats'),
    Tournaments: lazyScreen(() => import('./tournaments/Tournaments'), 'Tournaments'),
    TrophyWall: lazyScreen(() => import('./quests/TrophyWall'), 'TrophyWall'),
    Matchmaking: lazyScreen(() => import('./matchmaking/Matchmaking'), 'Matchmaking'),
    AntiCheat: lazyScreen(() => import('./matchmaking/AntiCheat'), 'AntiCheat'),
    Leagues: lazyScreen(() => import('./tournaments/Leagues'), 'Leagues'),
  },
  views: {
    tournaments: { title: 'Tournois', screen: 'Tournaments' },
    trophywall: { title: 'Trophy Wall 3D', screen: 'TrophyWall' },
    matchmaking: { title: 'Matchmaking · Queue & ELO', screen: 'Matchmaking' },
    anticheat: { title: 'Intégrité · Anti-Cheat', screen: 'AntiCheat' },
    leagues: { title: 'Ligues · Ladder · Tournois', screen: 'Leagues' },
  },
});

// Its tabs and home block of a group's page.
registerSlot('groupTab', { id: 'matchmaking', load: () => import('./groupmatches/MatchmakingTab').then((m) => m.MatchmakingTab) });
registerSlot('groupTab', { id: 'tournois', load: () => import('./tournaments/GroupTournamentsTab').then((m) => m.GroupTournamentsTab) });
registerSlot('groupHomeBlock', { id: 'tournois', load: () => import('./tournaments/GroupTournamentsBlock').then((m) => m.GroupTournamentsBlock) });

// Its quests tab of a place's panel on the globes: the body, and the slots
// read for the tab's counter.
registerSlot('placeTab', { id: 'quests', load: () => import('./quests/QuestsTab').then((m) => m.QuestsTab) });
registerPlaceTabItems('quests', (place) => import('./api').then((m) => (place.type === 'city' ? m.questsApi.citySlots(place.city, place.country) : m.questsApi.countrySlots(place.country))));

// What the other areas read of this one.

// Helpers
export { listenQuestEvents } from './quests/autoProgress';
export { teamMatchCounts, teamMatchesFrom } from './stats/teamMatches';

// Types
export type { TeamMatch } from './stats/teamMatches';
