import type { fr } from './fr';

export const ru: typeof fr = { time: { justNow: 'только что', today: 'Сегодня', yesterday: 'Вчера' } };
