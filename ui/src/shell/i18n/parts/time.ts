// Texts of the shared time labels (the rest comes from the browser's own
// relative-time and date formats in the interface language).
export const fr = { time: { justNow: 'à l’instant', today: "Aujourd'hui", yesterday: 'Hier' } };
export const en: typeof fr = { time: { justNow: 'just now', today: 'Today', yesterday: 'Yesterday' } };
export const es: typeof fr = { time: { justNow: 'ahora mismo', today: 'Hoy', yesterday: 'Ayer' } };
export const de: typeof fr = { time: { justNow: 'gerade eben', today: 'Heute', yesterday: 'Gestern' } };
export const it: typeof fr = { time: { justNow: 'proprio ora', today: 'Oggi', yesterday: 'Ieri' } };
export const pt: typeof fr = { time: { justNow: 'agora mesmo', today: 'Hoje', yesterday: 'Ontem' } };
export const ar: typeof fr = { time: { justNow: 'الآن', today: 'اليوم', yesterday: 'أمس' } };
export const ja: typeof fr = { time: { justNow: 'たった今', today: '今日', yesterday: '昨日' } };
export const zh: typeof fr = { time: { justNow: '刚刚', today: '今天', yesterday: '昨天' } };
export const ko: typeof fr = { time: { justNow: '방금', today: '오늘', yesterday: '어제' } };
export const ru: typeof fr = { time: { justNow: 'только что', today: 'Сегодня', yesterday: 'Вчера' } };
