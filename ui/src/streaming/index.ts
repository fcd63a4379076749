// The streaming area as the shell sees it: the media hub.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const streaming = defineArea({
  name: 'streaming',
  screens: {
    Streaming: lazyScreen(() => import('./screens/Streaming'), 'Streaming'),
  },
});
