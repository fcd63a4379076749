import type { fr } from './fr';

export const ko: typeof fr = { time: { justNow: '방금', today: '오늘', yesterday: '어제' } };
