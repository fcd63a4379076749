// Texts of the party browser, the party screen and the invitation watcher.
export const fr = {
  parties: {
    loadFailed: 'Échec chargement parties',
    active: 'active',
    actives: 'actives',
    back: 'Toutes les parties',
    refresh: 'Rafraîchir',
    create: 'Créer une partie',
    joinPlaceholder: 'N° de partie',
    join: 'Rejoindre',
    inviteTitle: 'Invitation à « {{title}} »',
    inviteBody: '{{pseudo}} t\'invite à rejoindre cette partie.',
    accept: 'Accepter',
    refuse: 'Refuser',
    ignore: 'Ignorer',
    inviteAccepted: 'Invitation acceptée',
    failed: 'Échec',
  },
};

export const en: typeof fr = {
  parties: {
    loadFailed: 'Could not load parties',
    active: 'active',
    actives: 'active',
    back: 'All parties',
    refresh: 'Refresh',
    create: 'Create a party',
    joinPlaceholder: 'Party number',
    join: 'Join',
    inviteTitle: 'Invitation to “{{title}}”',
    inviteBody: '{{pseudo}} invites you to join this party.',
    accept: 'Accept',
    refuse: 'Decline',
    ignore: 'Ignore',
    inviteAccepted: 'Invitation accepted',
    failed: 'Failed',
  },
};
