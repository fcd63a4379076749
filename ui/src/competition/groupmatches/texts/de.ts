export const de = {
  groupMatchmaking: {
    title: 'Gruppen-Matchmaking',
    total: 'Matches gesamt',
    live: 'Laufend',
    ended: 'Beendet',
    disputed: 'Angefochten',
    recent: 'Letzte Matches',
    loading: 'Wird geladen…',
    failed: 'Match-Verlauf nicht verfügbar',
    noSession: 'Sitzung abgelaufen, melde dich erneut an.',
  },
};
