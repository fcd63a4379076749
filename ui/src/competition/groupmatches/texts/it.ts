export const it = {
  groupMatchmaking: {
    title: 'Matchmaking del gruppo',
    total: 'Match totali',
    live: 'In corso',
    ended: 'Conclusi',
    disputed: 'Contestati',
    recent: 'Ultimi match',
    loading: 'Caricamento…',
    failed: 'Cronologia dei match non disponibile',
    noSession: 'Sessione scaduta, accedi di nuovo.',
  },
};
