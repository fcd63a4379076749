import type { fr } from './fr';

export const it: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Offerte non disponibili', applied: 'Candidatura inviata', applyFailed: 'Candidatura non riuscita', applyTo: 'Candidati: {{title}}', apply: 'Candidati',
    message: 'Messaggio (facoltativo)', send: 'Invia', closed: 'Chiusa', title: 'Reclutamento', hasApplied: 'Candidato', titleRequired: 'Serve un titolo', published: 'Offerta pubblicata',
    newOfferTitle: 'Nuova offerta di reclutamento', offerTitle: 'Titolo', role: 'Ruolo cercato', description: 'Descrizione', publish: 'Pubblica',
    applicationsUnavailable: 'Candidature non disponibili', accepted: 'Candidato accettato', refused: 'Candidatura rifiutata', decideFailed: 'Decisione non riuscita', offerClosed: 'Offerta chiusa',
    closeFailed: 'Chiusura non riuscita', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidature', close: 'Chiudi', noApplications: 'Nessuna candidatura in attesa.',
    accept: 'Accetta', refuse: 'Rifiuta', signIn: 'Accedi', signInHint: 'Il reclutamento richiede una sessione attiva.', newOffer: 'Nuova offerta', loading: 'Caricamento…',
    none: 'Nessuna offerta di reclutamento',
  },
};
