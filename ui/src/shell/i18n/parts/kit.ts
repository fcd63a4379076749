// Texts of the shared kit (report dialog).
export const fr = {
  kit: {
    report: {
      trigger: 'Signaler',
      iconLabel: 'Signaler ce contenu',
      title: 'Signaler ce contenu',
      description: 'L’équipe de modération examinera ton signalement.',
      reason: 'Motif',
      details: 'Détails',
      detailsHint: '(facultatif, 1000 caractères max)',
      placeholder: 'Décris brièvement ce qui pose problème…',
      cancel: 'Annuler',
      send: 'Envoyer le signalement',
      sending: 'Envoi…',
      sentTitle: 'Signalement envoyé',
      sentBody: 'Merci. Un modérateur va examiner ce contenu.',
      refused: 'Signalement refusé',
      categories: {
        spam: 'Spam / publicité',
        hate_speech: 'Discours haineux',
        harassment: 'Harcèlement',
        illegal: 'Contenu illégal',
        nsfw: 'NSFW non signalé',
        policy_other: 'Autre infraction au règlement',
      },
    },
  },
};

export const en = {
  kit: {
    report: {
      trigger: 'Report',
      iconLabel: 'Report this content',
      title: 'Report this content',
      description: 'The moderation team will review your report.',
      reason: 'Reason',
      details: 'Details',
      detailsHint: '(optional, 1000 characters max)',
      placeholder: 'Briefly describe the problem…',
      cancel: 'Cancel',
      send: 'Send report',
      sending: 'Sending…',
      sentTitle: 'Report sent',
      sentBody: 'Thank you. A moderator will review this content.',
      refused: 'Report refused',
      categories: {
        spam: 'Spam / advertising',
        hate_speech: 'Hate speech',
        harassment: 'Harassment',
        illegal: 'Illegal content',
        nsfw: 'Unflagged NSFW',
        policy_other: 'Other rule violation',
      },
    },
  },
};
