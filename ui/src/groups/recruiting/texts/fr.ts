// Texts of a group's recruiting offers and their applications.

export const fr = {
  groupRecruiting: {
    offersUnavailable: 'Offres indisponibles', applied: 'Candidature envoyée', applyFailed: 'Candidature impossible', applyTo: 'Postuler : {{title}}', apply: 'Postuler',
    message: 'Message (facultatif)', send: 'Envoyer', closed: 'Fermée', title: 'Recrutement', hasApplied: 'Candidaté', titleRequired: 'Un titre est requis', published: 'Offre publiée',
    newOfferTitle: 'Nouvelle offre de recrutement', offerTitle: 'Titre', role: 'Rôle recherché', description: 'Description', publish: 'Publier',
    applicationsUnavailable: 'Candidatures indisponibles', accepted: 'Candidat accepté', refused: 'Candidature refusée', decideFailed: 'Décision impossible', offerClosed: 'Offre fermée',
    closeFailed: 'Fermeture impossible', applications_one: '{{count}} candidature', applications_other: '{{count}} candidatures', close: 'Fermer', noApplications: 'Aucune candidature en attente.',
    accept: 'Accepter', refuse: 'Refuser', signIn: 'Connecte-toi', signInHint: 'Le recrutement requiert une session active.', newOffer: 'Nouvelle offre', loading: 'Chargement…',
    none: 'Aucune offre de recrutement',
  },
};
