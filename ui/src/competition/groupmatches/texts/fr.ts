// Texts of a group's matchmaking tab.

export const fr = {
  groupMatchmaking: {
    title: 'Matchmaking du groupe',
    total: 'Total matchs',
    live: 'En cours',
    ended: 'Terminés',
    disputed: 'Contestés',
    recent: 'Derniers matchs',
    loading: 'Chargement…',
    failed: 'Historique des matchs indisponible',
    noSession: 'Session expirée, reconnecte-toi.',
  },
};
