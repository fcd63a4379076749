import type { fr } from './fr';

export const es: typeof fr = { time: { justNow: 'ahora mismo', today: 'Hoy', yesterday: 'Ayer' } };
