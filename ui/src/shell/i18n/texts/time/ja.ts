import type { fr } from './fr';

export const ja: typeof fr = { time: { justNow: 'たった今', today: '今日', yesterday: '昨日' } };
