// Texts of a group's events: the list, each member's answer and the form of
// a new event.

export const fr = {
  groupEvents: {
    category: { meetup: 'Rencontre', tournament: 'Tournoi', 'watch-party': 'Watch-party', stream: 'Stream', association: 'Association' },
    answer: { accepted: 'Je viens', maybe: 'Peut-être', declined: 'Non' },
    form: { titleMissing: 'Donne un titre.', startMissing: 'Choisis une date de début.', startInvalid: 'Date de début invalide.', signIn: 'Connecte-toi.', title: 'Titre', start: 'Début', type: 'Type', place: 'Lieu', description: 'Description' },
    created: 'Événement créé', newEvent: 'Nouvel événement', create: 'Créer', confirmed_one: '{{count}} confirmé', confirmed_other: '{{count}} confirmés', by: 'par {{name}}', yourAnswer: 'Ta réponse',
    answerFailed: 'Réponse impossible', title: 'Événements', loadFailed: 'Chargement impossible', loading: 'Chargement…', none: 'Aucun événement à venir',
    noneHint: 'Crée le premier événement du groupe — il apparaîtra dans le calendrier et rappellera les membres le jour même.', reminderTitle: "Aujourd'hui : {{title}}",
  },
};
