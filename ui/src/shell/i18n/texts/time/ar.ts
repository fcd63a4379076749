import type { fr } from './fr';

export const ar: typeof fr = { time: { justNow: 'الآن', today: 'اليوم', yesterday: 'أمس' } };
