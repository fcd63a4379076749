// Texts of a group's forum: categories, the topic list, the new-topic form,
// a thread and the rich-text editor.

export const fr = {
  groupForum: {
    defaultCategory: { general: 'Général', aide: 'Aide', bugs: 'Bugs', suggestions: 'Suggestions' },
    categoryCreated: 'Catégorie créée', newCategory: 'Nouvelle catégorie', slug: 'Slug', slugExample: 'tournois_2024', name: 'Nom', emoji: 'Emoji', color: 'Couleur', create: 'Créer',
    categories: 'Catégories du forum', all: 'Tous', deleteCategory: 'Supprimer la catégorie {{name}}', emptyFirst: 'Vide la catégorie avant de la supprimer', deleteNamed: 'Supprimer {{name}}',
    topicPublished: 'Topic publié', publishFailed: 'Publication impossible', newTopic: 'Nouveau topic', category: 'Catégorie', title: 'Titre', topicBody: 'Message du topic', publish: 'Publier',
    replyFailed: 'Réponse impossible', pinned: 'Épinglé', locked: 'Verrouillé', by: 'par <author />', replies: 'Réponses', loading: 'Chargement…',
    noReplies: "Aucune réponse pour l'instant — sois le premier à répondre.", lockedNotice: 'Ce topic est verrouillé — aucune nouvelle réponse possible.', yourReply: 'Ta réponse', reply: 'Répondre',
    categoryDeleted: 'Catégorie supprimée', deleteFailed: 'Suppression impossible', search: 'Chercher un topic', noMatch: 'Aucun topic ne correspond', noTopics: 'Aucun topic',
    noTopicsHint: 'Sois le premier à lancer une discussion — clique sur « Nouveau topic ».', replyCount_one: '{{count}} réponse', replyCount_other: '{{count}} réponses', lastReply: 'dernière : {{when}}', pagerLabel: 'topic(s)',
    form: {
      slugShort: 'Le slug doit faire au moins 2 caractères.', slugLong: 'Slug trop long (max 64 caractères).', slugChars: 'Slug : a-z, 0-9, tirets et underscores uniquement.',
      nameRequired: 'Le nom est requis.', nameLong: 'Le nom ne peut excéder 128 caractères.', emojiLong: "L'emoji fait au plus 8 caractères.", colorInvalid: 'Couleur invalide (format #RGB ou #RRGGBB attendu).',
    },
    editor: {
      noReceived: 'Aucune émoticône reçue.', noOwn: 'Aucune émoticône perso. Ajoutes-en dans Réglages → Émoticônes.', noMatch: 'Aucune émoticône correspondante.', mine: 'Mes', received: 'Reçues',
      searchEmoticon: 'Chercher une émoticône', reset: 'Réinitialiser', colour: 'Couleur du texte', highlight: 'Surligner', link: 'Lien', image: 'Image (URL)', video: 'Vidéo (YouTube/Twitch)', emoticons: 'Émoticônes',
      toolbar: 'Mise en forme', bold: 'Gras', italic: 'Italique', underline: 'Souligné', strike: 'Barré', heading: 'Titre {{level}}', bulletList: 'Liste à puces', orderedList: 'Liste numérotée', table: 'Insérer un tableau',
      addColumn: '+col', addRow: '+ligne', deleteColumn: '-col', deleteRow: '-ligne', deleteTable: '×table',
      linkAddress: 'Adresse du lien', imageAddress: "Adresse de l'image", videoAddress: 'Adresse de la vidéo', placeholder: 'Rédige ton message…',
    },
  },
};
