// Texts of the shared time labels (the rest comes from the browser's own
// relative-time and date formats in the interface language).

export const fr = { time: { justNow: 'à l’instant', today: "Aujourd'hui", yesterday: 'Hier' } };
