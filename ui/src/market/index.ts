// The market area as the shell sees it: no screen of its own yet.
import { defineArea } from '../shell/areas/define';

export const market = defineArea({
  name: 'market',
  screens: {},
});
