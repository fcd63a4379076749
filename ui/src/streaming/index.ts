// The streaming area as the shell sees it: the media hub.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerAccountLinker } from '../accounts';
import { onTipSent } from '../market';
import { registerService, registerSlot } from '../shell/slots';
import { useStreamAlertsStore } from './alerts/store';
import { medal, serverRecordings } from './api';
import { useMediaSectionStore } from './stores/mediaSection';
import { usePublishedVideos } from './videohub/stores';

export const streaming = defineArea({
  name: 'streaming',
  screens: {
    Streaming: lazyScreen(() => import('./screens/Streaming'), 'Streaming'),
  },
  // Automatic highlights follow the game readings for as long as someone is
  // signed in, whether or not "Auto-Highlight" is open.
  link: {
    started: () => void import('./recorder/clips').then((m) => m.watchGameEvents()),
    stopped: () => void import('./recorder/clips').then((m) => m.stopWatchingGameEvents()),
  },
});

// A tip sent from the wallet shows as a stream alert.
onTipSent((tip) => useStreamAlertsStore.getState().actions.push('tip', tip));

// The clip service's account is linked from the settings' verified links.
registerAccountLinker('medal', medal.link);

// The social screens open the hub's sections (a journal, a scanned link),
// embed its published videos in journals and offer the user's recordings and
// clips in the post composer.
// The local recording beside a party's live share, in its stream tab.
registerSlot('partyStreamTab', { id: 'recording', load: () => import('./recorder/PartyRecording').then((m) => m.PartyRecording) });

registerService('mediaLinks', {
  openSection: (section) => useMediaSectionStore.getState().openSection(section),
  usePublishedVideos,
  recordings: serverRecordings.mine,
  recordingUrl: serverRecordings.fileUrl,
  clips: () => medal.clips(),
});

// What the other areas read of this one.

// Stores
export { useStreamAlertsStore } from './alerts/store';
export { useMediaSectionStore } from './stores/mediaSection';
export { useVideoChannelsStore } from './videohub/stores';
