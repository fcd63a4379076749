import type { fr } from './fr';

export const en: typeof fr = { time: { justNow: 'just now', today: 'Today', yesterday: 'Yesterday' } };
