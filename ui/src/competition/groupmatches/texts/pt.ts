export const pt = {
  groupMatchmaking: {
    title: 'Matchmaking do grupo',
    total: 'Total de jogos',
    live: 'A decorrer',
    ended: 'Terminados',
    disputed: 'Contestados',
    recent: 'Últimos jogos',
    loading: 'A carregar…',
    failed: 'Histórico de jogos indisponível',
    noSession: 'Sessão expirada, inicia sessão novamente.',
  },
};
