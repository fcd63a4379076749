import type { fr } from './fr';

export const it: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'I pagamenti non sono ancora attivi sul server.',
      db_unavailable: 'Servizio di pagamento non disponibile, riprova più tardi.',
      bad_creator: 'Creator non valido.',
      cannot_pay_self: 'Non puoi fare una donazione a te stesso.',
      bad_amount: 'Importo non valido (min 1 €, max 5000 €).',
      bad_currency: 'Valuta non supportata (solo euro).',
      creator_not_found: 'Questo creator non si trova.',
      missing_token: "Devi aver effettuato l'accesso per fare una donazione.",
      invalid_token: 'Sessione scaduta, accedi di nuovo.',
      stripe_error: 'Stripe ha rifiutato la richiesta, riprova più tardi.',
      bad_tier: 'Piano di abbonamento non valido.',
      user_not_found: 'Account non trovato, accedi di nuovo.',
      owner_no_sub: 'Questo account non può abbonarsi.',
      already_subscribed: 'Sei già abbonato a questo piano.',
      no_subscription: 'Nessun abbonamento attivo da annullare.',
      forbidden: "Azione riservata all'amministratore.",
      bad_payout: 'Richiesta di pagamento non valida.',
      payout_not_found: 'Richiesta di pagamento non trovata.',
      not_stripe_payout: 'Questa richiesta non è un pagamento Stripe.',
      already_processed: 'Questo pagamento è già stato gestito.',
      no_connected_account: 'Il creator non ha un account Stripe collegato.',
      account_not_ready: "L'account Stripe del creator non è ancora convalidato.",
    },
    unexpected: 'Errore imprevisto ({{code}}).',
    unreachable: 'Server di pagamento irraggiungibile — controlla la connessione.',
    insecure: 'Server di pagamento non sicuro: serve un indirizzo https.',
    stripeDetail: 'Dettaglio Stripe: {{detail}}',
  },
};
