import type { fr } from './fr';

export const de: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Angebote nicht verfügbar', applied: 'Bewerbung gesendet', applyFailed: 'Bewerbung nicht möglich', applyTo: 'Bewerben: {{title}}', apply: 'Bewerben',
    message: 'Nachricht (optional)', send: 'Senden', closed: 'Geschlossen', title: 'Rekrutierung', hasApplied: 'Beworben', titleRequired: 'Ein Titel ist erforderlich', published: 'Angebot veröffentlicht',
    newOfferTitle: 'Neues Rekrutierungsangebot', offerTitle: 'Titel', role: 'Gesuchte Rolle', description: 'Beschreibung', publish: 'Veröffentlichen',
    applicationsUnavailable: 'Bewerbungen nicht verfügbar', accepted: 'Bewerber angenommen', refused: 'Bewerbung abgelehnt', decideFailed: 'Entscheidung nicht möglich', offerClosed: 'Angebot geschlossen',
    closeFailed: 'Schließen fehlgeschlagen', applications_one: '{{count}} Bewerbung', applications_other: '{{count}} Bewerbungen', close: 'Schließen', noApplications: 'Keine offenen Bewerbungen.',
    accept: 'Annehmen', refuse: 'Ablehnen', signIn: 'Melde dich an', signInHint: 'Die Rekrutierung braucht eine aktive Sitzung.', newOffer: 'Neues Angebot', loading: 'Wird geladen…',
    none: 'Keine Rekrutierungsangebote',
  },
};
