// The tools area as the shell sees it: the game helpers and the editor.
import { defineArea, lazyScreen, placeholderScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';

export const tools = defineArea({
  name: 'tools',
  screens: {
    RustPlus: lazyScreen(() => import('./rustplus/RustPlus'), 'RustPlus'),
    GameSnap: lazyScreen(() => import('../shell/snaps/GameSnap'), 'GameSnap'),
    EditorScope: lazyScreen(() => import('./projects/EditorScope'), 'EditorScope'),
  },
  views: {
    rustplus: { title: 'Rust+', screen: 'RustPlus' },
    gamesnap: { title: 'Dido Deru Razeze', screen: 'GameSnap' },
    editor: { title: 'Editor · Atelier de création', screen: 'EditorScope' },
  },
});

// The Palworld helpers inside the other areas' screens: the scoring of a
// group's Stats tab, a server party's rankings, an online player's save
// details and the save's offline players.
const palworldPanels = () => import('./palworld/PalworldPanels');
registerSlot('groupStatsBlock', { id: 'palworld', load: () => import('./palworld/PalworldWeightsBlock').then((m) => m.PalworldWeightsBlock) });
registerSlot('serverStats', { id: 'palworld', load: () => import('./palworld/PalworldStats').then((m) => m.PalworldStats) });
registerSlot('serverPlayer', { id: 'palworld', load: () => palworldPanels().then((m) => m.PalworldDetails) });
registerSlot('serverOfflinePlayers', { id: 'palworld', load: () => palworldPanels().then((m) => m.PalworldOffline) });

// What the other areas read of this one.

// Helpers
export { palworldApi } from './palworld/api';
export { DEFAULT_PALWORLD_WEIGHTS, MAX_WEIGHT, WEIGHT_KEYS, clampWeight, rankWorld } from './palworld/scoring';

// Types
export type { PalworldPlayerScore, PalworldWeights } from './palworld/scoring';
