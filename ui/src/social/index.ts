// The social area as the shell sees it: the globe, discovery, friends, the
// feed and the notifications panel, its real-time frames and what the link
// feeds.
import { defineArea, lazyScreen } from '../shell/areas/define';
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
