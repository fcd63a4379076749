import type { fr } from './fr';

export const zh: typeof fr = { time: { justNow: '刚刚', today: '今天', yesterday: '昨天' } };
