import type { fr } from './fr';

export const de: typeof fr = {
  groupEvents: {
    category: { meetup: 'Treffen', tournament: 'Turnier', 'watch-party': 'Watch-Party', stream: 'Stream', association: 'Verein' },
    answer: { accepted: 'Ich komme', maybe: 'Vielleicht', declined: 'Nein' },
    form: { titleMissing: 'Gib einen Titel an.', startMissing: 'Wähle ein Startdatum.', startInvalid: 'Ungültiges Startdatum.', signIn: 'Melde dich an.', title: 'Titel', start: 'Beginn', type: 'Typ', place: 'Ort', description: 'Beschreibung' },
    created: 'Event erstellt', newEvent: 'Neues Event', create: 'Erstellen', confirmed_one: '{{count}} bestätigt', confirmed_other: '{{count}} bestätigt', by: 'von {{name}}', yourAnswer: 'Deine Antwort',
    answerFailed: 'Antworten fehlgeschlagen', title: 'Events', loadFailed: 'Laden fehlgeschlagen', loading: 'Wird geladen…', none: 'Keine anstehenden Events',
    noneHint: 'Erstelle das erste Event der Gruppe — es erscheint im Kalender und erinnert die Mitglieder am selben Tag.', reminderTitle: 'Heute: {{title}}',
  },
};
