// The social area as the shell sees it: the globe, discovery, friends, the
// feed and the notifications panel, its real-time frames and what the link
// feeds.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';
import { registerProfileGames } from '../accounts';
import { profilesApi } from './api';
import { frames } from './frames';
import { refreshSyncQueueCount, useChannelMessagesStore } from './stores/channelMessages';
import { useDmStore } from './stores/dm';
import { useNudgeStore } from './stores/nudges';

export const social = defineArea({
  name: 'social',
  screens: {
    GlobeNebula: lazyScreen(() => import('./screens/GlobeNebula'), 'GlobeNebula'),
    DiscoverPanel: lazyScreen(() => import('./screens/DiscoverPanel'), 'DiscoverPanel'),
    FriendsScope: lazyScreen(() => import('./screens/FriendsScope'), 'FriendsScope'),
    Feed: lazyScreen(() => import('./screens/Feed'), 'Feed'),
    NotifPanel: lazyScreen(() => import('./screens/NotifPanel'), 'NotifPanel'),
    ProfilePanel: lazyScreen(() => import('./profile/ProfilePanel'), 'ProfilePanel'),
    VoiceDM: lazyScreen(() => import('./screens/VoiceDM'), 'VoiceDM'),
    Weather: lazyScreen(() => import('./screens/Weather'), 'Weather'),
    WeatherModal: lazyScreen(() => import('./WeatherModal'), 'WeatherModal'),
    PostComposer: lazyScreen(() => import('./posts/Composer'), 'PostComposer'),
    FeedMediaPlayer: lazyScreen(() => import('./posts/FloatingPlayer'), 'FloatingPlayer'),
    CallOverlay: lazyScreen(() => import('./calls/CallOverlay'), 'CallOverlay'),
  },
  views: {
    voicedm: { title: 'Voice DM', screen: 'VoiceDM' },
    weather: { title: 'Météo', screen: 'Weather' },
  },
  frames,
  link: {
    started: () => void refreshSyncQueueCount(),
    connected: () => void useChannelMessagesStore.getState().actions.flushSyncQueue(),
    stopped: () => {
      useChannelMessagesStore.getState().actions.reset();
      useDmStore.getState().actions.reset();
      useNudgeStore.getState().actions.reset();
    },
  },
});

// Its sections of the settings screen, by their id in the settings menu.
registerSlot('settings', { id: 'profile', load: () => import('./settings/ProfileSection').then((m) => m.ProfileSection) });
registerSlot('settings', { id: 'qrcode', load: () => import('./settings/QrSection').then((m) => m.QrSection) });
registerSlot('settings', { id: 'emoticons', load: () => import('./settings/EmoticonsSection').then((m) => m.EmoticonsSection) });

// The game handles of its profile, edited in the settings' games section.
registerProfileGames({ list: profilesApi.games, save: profilesApi.saveGames });

// What the other areas read of this one.

// Loaders: each of these components sits in a chunk of its own, fetched the
// first time another area's screen shows it (for React's lazy).
export const loadArticlesScreen = () => import('./articles/ArticlesScreen');
export const loadGroupJournals = () => import('./journals/GroupJournals');
export const loadJournalsScreen = () => import('./journals/JournalsScreen');
export const loadQrScanner = () => import('./journals/Scanner');

// Stores
export { useQrScannerStore } from './journals/scannerStore';
export { toServerMessage, useChannelMessagesStore } from './stores/channelMessages';
export { useComposerStore } from './stores/composer';
export { useDmStore } from './stores/dm';
export { useEmoticonsStore } from './stores/emoticons';
export { useFriendsStore } from './stores/friends';
export { useMyGraphStore } from './stores/graph';
export { selectUnreadCount, useNotificationsStore } from './stores/notifications';
export { useNudgeStore } from './stores/nudges';
export { serveGroups } from './stores/ownGroups';
export { STATUS_INFO, usePresenceStore } from './stores/presence';
export { minimalProfile, profileFromRow, useProfilesStore } from './stores/profiles';
export { monoSamples } from './stores/voiceDm';

// Helpers
export { createTracker, trackActivity } from './activity';
export { PALETTE, parseRichText } from './dm/logic';
export { displayNameOf, mentions } from './frames';
export { useMessagesPoll } from './dm/poll';
export { classicColour, classicScore, rawActivity, registerPlaceTabItems } from './globe/activity';
export { cityCoords, regionOf } from './globe/places';
export { useFollowedPlaces } from './globe/followed';
export { usePostActions } from './posts/actions';
export { firstUrl, toPosts } from './posts/model';
export { gameName, ownPresenceDisplay, setLeaveVoiceOnAway, startAutoAway, startFriendsPresencePoll, startNudgePoll, useAutoAway, useFriendsPresencePoll, useNudgePoll, useOwnPresenceDisplay, usePresenceHeartbeat } from './presence';
export { cropArgs } from './settings/crop';
export { fr } from './texts';

// Types
export type { Style } from './dm/logic';
export type { CityActivity } from './globe/activity';
export type { Post } from './posts/model';
export type { Rect } from './settings/crop';
export type { Emoticon } from './stores/emoticons';
export type { OwnStatus } from './stores/presence';
