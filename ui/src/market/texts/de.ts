import type { fr } from './fr';

export const de: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Zahlungen sind auf dem Server noch nicht aktiviert.',
      db_unavailable: 'Zahlungsdienst nicht verfügbar, versuche es später erneut.',
      bad_creator: 'Ungültiger Creator.',
      cannot_pay_self: 'Du kannst dir nicht selbst spenden.',
      bad_amount: 'Ungültiger Betrag (min. 1 €, max. 5000 €).',
      bad_currency: 'Währung nicht unterstützt (nur Euro).',
      creator_not_found: 'Dieser Creator ist nicht auffindbar.',
      missing_token: 'Du musst angemeldet sein, um zu spenden.',
      invalid_token: 'Sitzung abgelaufen, melde dich erneut an.',
      stripe_error: 'Stripe hat die Anfrage abgelehnt, versuche es später erneut.',
      bad_tier: 'Ungültiges Abo-Modell.',
      user_not_found: 'Konto nicht gefunden, melde dich erneut an.',
      owner_no_sub: 'Dieses Konto kann kein Abo abschließen.',
      already_subscribed: 'Du hast dieses Abo bereits.',
      no_subscription: 'Kein aktives Abo zum Kündigen.',
      forbidden: 'Diese Aktion ist dem Administrator vorbehalten.',
      bad_payout: 'Ungültige Auszahlungsanfrage.',
      payout_not_found: 'Auszahlungsanfrage nicht gefunden.',
      not_stripe_payout: 'Diese Anfrage ist keine Stripe-Auszahlung.',
      already_processed: 'Diese Auszahlung wurde bereits bearbeitet.',
      no_connected_account: 'Der Creator hat kein verbundenes Stripe-Konto.',
      account_not_ready: 'Das Stripe-Konto des Creators ist noch nicht bestätigt.',
    },
    unexpected: 'Unerwarteter Fehler ({{code}}).',
    unreachable: 'Zahlungsserver nicht erreichbar — prüfe deine Verbindung.',
    insecure: 'Zahlungsserver nicht sicher: eine https-Adresse ist erforderlich.',
    stripeDetail: 'Stripe-Detail: {{detail}}',
  },
};
