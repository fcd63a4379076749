// The parties area as the shell sees it: the parties screen and the
// invitation watcher that the layout mounts over every screen.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';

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

// Its tab of a group's page.
registerSlot('groupTab', { id: 'parties', load: () => import('./GroupPartiesTab').then((m) => m.GroupPartiesTab) });

// Its tabs of a group's admin panel: the party kinds the group hosts, its stats and grades.
registerSlot('groupAdminTab', { id: 'parties', load: () => import('./admin/PartyKindsTab').then((m) => m.PartyKindsTab) });
registerSlot('groupAdminTab', { id: 'stats', load: () => import('./admin/PartyKindsTab').then((m) => m.StatsTab) });

// Its "Jouer" tab of the discover panel, and its cards of active parties in the feed.
registerSlot('discoverTab', { id: 'play', load: () => import('./discover/PlayTab').then((m) => m.PlayTab) });
registerSlot('feedPartyCard', { id: 'activeparty', load: () => import('./feed/FeedPartyCard').then((m) => m.FeedPartyCard) });

// What the other areas read of this one.

// Helpers
export { registerGamePort } from './gamePort';
export { GRADE_DIVISIONS, defaultThresholds, divisionOf, readGradesConfig, snapThreshold } from './grading';
export { flagsFromRow, isHost, isPartyAdmin, kindOf, latencyBars, partiesFromRows, partyFromRow, playersText } from './logic';
export { usePartyRanks } from './roles/hooks';
export { onPartyVoiceJoin } from './voice/joins';

// Types
export type { PartyChannel } from './chat/logic';
export type { GradeBasis, GradeDivision, GradesConfig } from './grading';
export type { Party, PartyFlags, PartyType } from './logic';
export type { MemberRank } from './roles/logic';
