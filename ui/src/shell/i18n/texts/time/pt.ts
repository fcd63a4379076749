import type { fr } from './fr';

export const pt: typeof fr = { time: { justNow: 'agora mesmo', today: 'Hoje', yesterday: 'Ontem' } };
