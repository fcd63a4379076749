import type { fr } from './fr';

export const it: typeof fr = {
  groupEvents: {
    category: { meetup: 'Incontro', tournament: 'Torneo', 'watch-party': 'Watch party', stream: 'Stream', association: 'Associazione' },
    answer: { accepted: 'Ci sono', maybe: 'Forse', declined: 'No' },
    form: { titleMissing: 'Dai un titolo.', startMissing: 'Scegli una data di inizio.', startInvalid: 'Data di inizio non valida.', signIn: 'Accedi.', title: 'Titolo', start: 'Inizio', type: 'Tipo', place: 'Luogo', description: 'Descrizione' },
    created: 'Evento creato', newEvent: 'Nuovo evento', create: 'Crea', confirmed_one: '{{count}} confermato', confirmed_other: '{{count}} confermati', by: 'di {{name}}', yourAnswer: 'La tua risposta',
    answerFailed: 'Risposta non riuscita', title: 'Eventi', loadFailed: 'Caricamento non riuscito', loading: 'Caricamento…', none: 'Nessun evento in arrivo',
    noneHint: 'Crea il primo evento del gruppo — apparirà nel calendario e lo ricorderà ai membri il giorno stesso.', reminderTitle: 'Oggi: {{title}}',
  },
};
