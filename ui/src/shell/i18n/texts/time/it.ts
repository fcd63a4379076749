import type { fr } from './fr';

export const it: typeof fr = { time: { justNow: 'proprio ora', today: 'Oggi', yesterday: 'Ieri' } };
