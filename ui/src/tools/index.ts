// The tools area as the shell sees it: the game helpers and the editor.
import { defineArea, lazyScreen, placeholderScreen } from '../shell/areas/define';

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

// What the other areas read of this one.

// Helpers
export { palworldApi } from './palworld/api';
export { DEFAULT_PALWORLD_WEIGHTS, MAX_WEIGHT, WEIGHT_KEYS, clampWeight, rankWorld } from './palworld/scoring';

// Types
export type { PalworldPlayerScore, PalworldWeights } from './palworld/scoring';
