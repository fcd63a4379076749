// Texts of the support tickets (Settings › Support & tickets and the ticket tables).

export const fr = {
  support: {
    newTicket: "Ouvrir un ticket",
    type: "Type",
    types: { bug: "Bug", user: "Utilisateur", other: "Autre" },
    statuses: { open: "Ouvert", in_progress: "En cours", resolved: "Résolu", closed: "Fermé" },
    target: "Pseudo de l'utilisateur concerné",
    subject: "Sujet",
    body: "Message",
    submit: "Envoyer le ticket",
    mine: "Mes tickets",
    none: "Tu n'as encore ouvert aucun ticket.",
    targetLine: " · cible : {{name}}",
    sent: "Ticket envoyé",
    sentBody: "Le staff a été notifié. Tu seras prévenu de son évolution.",
    sessionExpired: "Session expirée, reconnecte-toi.",
    subjectShort: "Le sujet doit faire au moins 3 caractères.",
    bodyShort: "Le message doit faire au moins 5 caractères.",
    pseudoMissing: "Indique le pseudo de l'utilisateur concerné.",
    userNotFound: "Aucun utilisateur trouvé avec le pseudo « {{pseudo}} ».",
  },
};
