// Texts of a party channel's chat: the message list, a message's actions and
// the rich-text composer.

export const fr = {
  partyChat: {
    defaultChannel: { general: 'général', generalVoice: 'Vocal général', generalStream: 'Stream général' },
    kind: { hybrid: 'Salon', text: 'Texte', voice: 'Vocal', stream: 'Stream', dedicated: 'Dédié', system: 'Système' },
    swatch: {
      auto: 'Auto', blanc: 'Blanc', argent: 'Argent', doux: 'Doux', faible: 'Faible', hot: 'Hot', rouge: 'Rouge', rose: 'Rose', magenta: 'Magenta', orange: 'Orange', or: 'Or', jaune: 'Jaune',
      lime: 'Lime', acide: 'Acide', menthe: 'Menthe', teal: 'Teal', cyan: 'Cyan', glace: 'Glace', royal: 'Royal', indigo: 'Indigo', violet: 'Violet', mauve: 'Mauve', aucun: 'Aucun', bleu: 'Bleu',
      vert: 'Vert', ardoise: 'Ardoise',
    },
    tooLong: 'Message trop long (max {{max}} caractères)', writeForbidden: 'Écriture non autorisée dans ce salon', sendRefused: 'Envoi refusé', deleteAsk: 'Supprimer ce message ?',
    deleteRefused: 'Suppression refusée', empty: 'Aucun message — soit le premier à écrire ici.', reportTitle: 'Signaler le message', editRefused: 'Modification refusée', edited: '(modifié)',
    replyMessage: 'message', replyDeleted: 'message supprimé', deleted: 'Message supprimé.', reply: 'Répondre', edit: 'Modifier', delete: 'Supprimer', report: 'Signaler',
    composer: {
      readFailed: 'Lecture impossible', linkPrompt: 'URL du lien', notImage: 'Fichier non supporté (image attendue)', signedOut: 'Non connecté', emptyAnswer: 'Réponse vide',
      uploadRefused: 'Upload image refusé', replyingTo: 'Réponse à <name>{{name}}</name>', cancelReply: 'Annuler la réponse', toolbar: 'Mise en forme', bold: 'Gras (Ctrl/Cmd+B)',
      italic: 'Italique (Ctrl/Cmd+I)', underline: 'Souligner (Ctrl/Cmd+U)', colour: 'Couleur du texte', highlight: 'Surligner', link: 'Lien (Ctrl/Cmd+K)', emoji: 'Insérer un emoji',
      image: 'Image', message: 'Message', placeholder: 'Écris un message…', send: 'Envoyer', tooLong: 'Trop long (max {{max}} caractères de HTML)',
    },
  },
};
