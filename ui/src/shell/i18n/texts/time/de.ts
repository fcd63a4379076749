import type { fr } from './fr';

export const de: typeof fr = { time: { justNow: 'gerade eben', today: 'Heute', yesterday: 'Gestern' } };
