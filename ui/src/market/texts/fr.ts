// Texts of the payments client: the sentence of each code the payments
// service answers, and its connection errors.

export const fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Les paiements ne sont pas encore activés sur le serveur.',
      db_unavailable: 'Service de paiement indisponible, réessaie plus tard.',
      bad_creator: 'Créateur invalide.',
      cannot_pay_self: 'Tu ne peux pas te faire un don à toi-même.',
      bad_amount: 'Montant invalide (1 € min, 5000 € max).',
      bad_currency: 'Devise non supportée (euro uniquement).',
      creator_not_found: 'Ce créateur est introuvable.',
      missing_token: 'Tu dois être connecté pour faire un don.',
      invalid_token: 'Session expirée, reconnecte-toi.',
      stripe_error: 'Stripe a refusé la demande, réessaie plus tard.',
      bad_tier: "Formule d'abonnement invalide.",
      user_not_found: 'Compte introuvable, reconnecte-toi.',
      owner_no_sub: 'Ce compte ne peut pas être abonné.',
      already_subscribed: 'Tu es déjà abonné à cette formule.',
      no_subscription: 'Aucun abonnement actif à annuler.',
      forbidden: "Action réservée à l'administrateur.",
      bad_payout: 'Demande de versement invalide.',
      payout_not_found: 'Demande de versement introuvable.',
      not_stripe_payout: "Cette demande n'est pas un versement Stripe.",
      already_processed: 'Ce versement a déjà été traité.',
      no_connected_account: "Le créateur n'a pas de compte Stripe connecté.",
      account_not_ready: "Le compte Stripe du créateur n'est pas encore validé.",
    },
    unexpected: 'Erreur inattendue ({{code}}).',
    unreachable: 'Serveur de paiement injoignable — vérifie ta connexion.',
    insecure: 'Serveur de paiement non sécurisé : une adresse https est requise.',
    stripeDetail: 'Détail Stripe : {{detail}}',
  },
};
