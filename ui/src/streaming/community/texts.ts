// Texts of a live stream's community: the poll card, the moderation panel
// and tab, and the gems, donation and subscription dialogs.
export const fr = {
  streaming: {
    community: {
      poll: {
        new: 'Nouveau sondage',
        left: '{{n}} s',
        ended: 'Terminé',
        share: '{{pct}} % · {{count}}',
        votes_one: '{{count}} vote',
        votes_other: '{{count}} votes',
        close: 'Fermer',
        closed: 'Sondage fermé',
        voteFailed: 'Vote impossible',
        closeFailed: 'Fermeture impossible',
      },
    },
  },
};

export const en: typeof fr = {
  streaming: {
    community: {
      poll: {
        new: 'New poll',
        left: '{{n}} s',
        ended: 'Ended',
        share: '{{pct}} % · {{count}}',
        votes_one: '{{count}} vote',
        votes_other: '{{count}} votes',
        close: 'Close',
        closed: 'Poll closed',
        voteFailed: 'Vote failed',
        closeFailed: 'Could not close the poll',
      },
    },
  },
};
