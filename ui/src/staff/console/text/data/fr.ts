// Texts of the console's label tables: the local log's kinds, the audit trail's
// actions, subscription states, group roles, reported content kinds and the
// moderation policy catalogue's names and descriptions.

export const fr = {
  adminData: {
    logKinds: {
      advertiser: 'Annonceur',
      appeal: 'Appel',
      backup: 'Sauvegarde',
      bug: 'Bug',
      finance: 'Finances',
      group: 'Groupe',
      media: 'Média',
      minigame: 'Mini-jeu',
      misc: 'Divers',
      moderation: 'Modération',
      offer: 'Offre',
      report: 'Signalement',
      sanction: 'Sanction',
      stream: 'Stream',
      ticket: 'Ticket',
      user_ban: 'Bannissement',
      user_tier_change: 'Changement de tier',
      user_unban: 'Levée de ban',
    },
    auditActions: {
      account_delete: 'Compte supprimé',
      admin_delete_user: "Suppression d'un compte",
      auto_ban_trust: 'Ban automatique (trust)',
      banned_word_add: 'Mot interdit ajouté',
      banned_word_remove: 'Mot interdit retiré',
      banned_word_toggle: 'Mot interdit activé ou désactivé',
      channel_mod_delete_post: 'Post de salon supprimé',
      group_force_delete: "Groupe supprimé d'office",
      group_set_kind: 'Type de groupe changé',
      mark_reviewed: 'Revue clôturée',
      media_decide: 'Décision sur un média',
      media_queue_add: 'Média mis en revue',
      media_scan: "Analyse d'un média",
      minigame_clear_scores: "Scores d'un mini-jeu effacés",
      minigame_set_enabled: 'Mini-jeu activé ou désactivé',
      mm_match_dispute: "Contestation d'un match",
      sanction_add: 'Sanction ajoutée',
      sanction_lift: 'Sanction levée',
      set_staff_role: 'Rôle staff changé',
      set_user_tier: 'Tier changé',
      set_user_trust: 'Trust changé',
      set_user_verified: 'Vérification changée',
      staff_ban: 'Bannissement',
      staff_unban: 'Levée de ban',
      trust_penalty: 'Pénalité de trust',
      verification_approve: 'Vérification acceptée',
      verification_reject: 'Vérification refusée',
      view_user_audit: "Consultation d'un dossier",
    },
    subStatus: {
      active: 'Actif',
      past_due: 'Paiement en retard',
      canceled: 'Annulé',
      expired: 'Expiré',
    },
    groupRoles: {
      owner: 'Propriétaire',
      admin: 'Admin',
      mod: 'Modérateur',
      moderator: 'Modérateur',
      member: 'Membre',
    },
    contentKinds: {
      post: 'Post',
      comment: 'Commentaire',
      dm_message: 'Message privé',
      group_message: 'Message de groupe',
      party_message: 'Message de party',
      profile_bio: 'Bio de profil',
      group_desc: 'Description de groupe',
      voice_chat: 'Chat vocal',
      stream_voice: "Voix d'un stream",
    },
    policy: {
      'adult-content': {
        label: 'Contenu pour adultes',
        description: 'Contenus sexuels explicites ou pornographiques.',
      },
      gambling: {
        label: "Jeux d'argent · Paris",
        description: "Paris d'argent, casinos en ligne et pronostics rémunérés.",
      },
      'skin-betting': {
        label: 'Skin-betting · Items virtuels',
        description: 'Paris ou loteries sur des objets virtuels revendables.',
      },
      alcohol: {
        label: "Promotion d'alcool",
        description: 'Mise en avant de boissons alcoolisées ou de leur consommation.',
      },
      'tobacco-drugs': {
        label: 'Tabac · Vape · Substances récréatives',
        description: 'Tabac, cigarette électronique et substances récréatives.',
      },
      'interest-finance': {
        label: 'Finance à intérêt · Crédit spéculatif',
        description: 'Crédits rapides, prêts à intérêt élevé et placements spéculatifs.',
      },
      'crypto-speculation': {
        label: 'Crypto spéculative · NFT trading',
        description: 'Promotion de jetons spéculatifs et de trading de NFT.',
      },
      'dating-services': {
        label: 'Services de rencontre',
        description: 'Sites et services de rencontre ou d’escorte.',
      },
      'relationship-promotion': {
        label: 'Promotion relations hors cadre',
        description: 'Promotion de relations hors du cadre défini par la communauté.',
      },
      'occult-esoteric': {
        label: 'Occultisme · Ésotérisme',
        description: 'Voyance payante, magie et pratiques ésotériques.',
      },
      'hate-speech': {
        label: 'Discours haineux · Discrimination',
        description: 'Propos visant une personne ou un groupe pour ce qu’il est.',
      },
      'graphic-violence': {
        label: 'Violence graphique · Gore',
        description: 'Images ou récits de violence réelle et de blessures.',
      },
      'weapons-promotion': {
        label: 'Promotion armes (hors sport légal)',
        description: 'Vente ou promotion d’armes hors pratique sportive légale.',
      },
      'non-halal-promotion': {
        label: 'Promotion mise en avant non-halal',
        description: 'Mise en avant de produits non halal, seulement tracée.',
      },
      'illegal-content': {
        label: 'Contenu illégal selon juridiction',
        description: 'Contenus interdits par la loi du pays de l’utilisateur.',
      },
    },
  },
};
