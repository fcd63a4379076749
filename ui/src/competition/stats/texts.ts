// Texts of the team-match history list.
export const fr = {
  teamMatches: {
    empty: 'Aucun match pour ce filtre.',
    elo: 'ELO',
    versus: 'vs',
    statusEnded: 'Terminé',
    statusDisputed: 'Contesté',
    statusLive: 'En cours',
  },
};

export const en = {
  teamMatches: {
    empty: 'No match for this filter.',
    elo: 'ELO',
    versus: 'vs',
    statusEnded: 'Ended',
    statusDisputed: 'Disputed',
    statusLive: 'In progress',
  },
};
