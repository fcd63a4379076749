// Texts of the shared time labels (the rest comes from the browser's own
// relative-time and date formats in the interface language).
export const fr = { time: { justNow: 'à l’instant' } };
export const en: typeof fr = { time: { justNow: 'just now' } };
export const es: typeof fr = { time: { justNow: 'ahora mismo' } };
export const de: typeof fr = { time: { justNow: 'gerade eben' } };
export const it: typeof fr = { time: { justNow: 'proprio ora' } };
export const pt: typeof fr = { time: { justNow: 'agora mesmo' } };
export const ar: typeof fr = { time: { justNow: 'الآن' } };
export const ja: typeof fr = { time: { justNow: 'たった今' } };
export const zh: typeof fr = { time: { justNow: '刚刚' } };
export const ko: typeof fr = { time: { justNow: '방금' } };
export const ru: typeof fr = { time: { justNow: 'только что' } };
