// Texts of a group's channels: the list and its filters, creation and
// editing, the administration of categories, a channel's settings and
// deletion, and an open channel with its surfaces.

export const fr = {
  groupChannels: {
    filter: { all: 'Tous', text: 'Texte', voice: 'Vocal', announcements: 'Annonces' },
    surface: { chat: 'Chat', voice: 'Vocal', stream: 'Stream' },
    perm: { can_view: 'Voir', can_send: 'Écrire', can_voice: 'Vocal', can_stream: 'Diffuser' },
    newPosts_one: '{{count}} nouveau post', newPosts_other: '{{count}} nouveaux posts', uncategorised: 'Tous les channels', orphanCategory: 'Catégorie #{{id}}',
    unavailable: 'Channels indisponibles', categoryCreated: 'Catégorie « {{name}} » créée', createRefused: 'Création refusée', category: 'Catégorie', categoryName: 'Nom de la catégorie',
    loading: 'Chargement des channels…', groupChannels: 'Channels du groupe', back: '← Channels', typeFilter: 'Type de channel', search: 'Chercher un channel', newChannel: 'Nouveau channel',
    noMatch: 'Aucun channel ne correspond', noneForFilters: 'Aucun channel pour ces filtres',
    noneHint: 'Crée un channel — texte (annonces, sujets), vocal (parties live, watch party) ou utilise un template Gaming / Stream.',
    noDescription: 'Pas de description.', editNamed: 'Modifier {{name}}', edit: 'Modifier le channel',
    categoryDeleted: 'Catégorie « {{name}} » supprimée', deleteRefused: 'Suppression refusée', moveRefused: 'Déplacement refusé', categories: 'Catégories', color: 'Couleur', create: 'Créer', delete: 'Supprimer',
    channels: 'Channels', categoryOf: 'Catégorie de {{name}}', noCategory: 'Sans catégorie', none: 'Aucun channel',
    nameColour: 'Couleur du nom', defaultColour: 'Par défaut', namePlaceholder: 'nouveau-channel', noGroup: 'Aucun groupe sélectionné', nameShort: 'Nom de channel trop court (min 2 caractères)',
    signedOut: 'Tu n’es pas connecté', created: 'Channel créé', createdReady: '« {{name}} » est prêt.', createFailed: 'Échec de la création', createTitle: 'Créer un channel', name: 'Nom',
    savedAs: 'Sera enregistré sous : <name>{{name}}</name>', topic: 'Sujet', type: 'Type', style: 'Style', edited: 'Channel modifié', editRefused: 'Modification refusée', save: 'Enregistrer',
    emoji: 'Emoji du channel', removeEmoji: "Retirer l'emoji", insertEmoji: 'Insérer un emoji',
    settings: {
      updateRefused: 'Mise à jour refusée', noCustomRoles: 'Aucun rôle personnalisé', role: 'Rôle', restricted: 'restreint', cell: '{{perm}} — {{role}}', loadFailed: 'Impossible de charger les paramètres',
      saved: 'Paramètres enregistrés', saveFailed: 'Enregistrement impossible', title: 'Paramètres du channel — {{name}}', surfaces: 'Surfaces', minimum: 'Grade minimum',
      min: { minRoleRead: 'Lire le chat', minRoleWrite: 'Écrire dans le chat', minRoleVoice: 'Rejoindre le vocal', minRoleStream: 'Lancer un stream' },
      perRole: 'Permissions par rôle',
      perRoleHint: 'Par défaut tout le monde ; cocher des rôles réserve la capacité à leurs membres. Le propriétaire, les admins et les gestionnaires de channels passent toujours.',
      radio: 'Effet radio', radioHint: 'Les voix passent par un filtre talkie-walkie et les clics de push-to-talk s’entendent dans tout le salon.',
    },
    removal: {
      warned: 'Avertissement posté', warnFailed: 'Avertissement impossible', deleted: 'Channel #{{name}} supprimé', failed: 'Suppression impossible', title: 'Supprimer #{{name}}',
      confirm: 'Supprimer définitivement', nobody: 'Personne présente actuellement.',
      present_one: '{{count}} personne présente dans ce channel : {{names}}', present_other: '{{count}} personnes présentes dans ce channel : {{names}}',
      warning: 'Avertissement (facultatif)', warningPlaceholder: 'Ce channel va être supprimé…', resend: 'Avertissement envoyé — renvoyer', post: 'Poster l’avertissement',
    },
    view: {
      gone: 'Channel supprimé', goneHint: 'Ce salon a été supprimé. Retour à la liste.', signInToPost: 'Connecte-toi pour publier', loadFailed: 'Chargement impossible', loading: 'Chargement…',
      noPosts: "Aucun post pour l'instant", noPostsHint: 'Sois le premier à publier dans ce channel.', newPost: 'Nouveau post', restricted: 'Surface {{surface}} restreinte',
      gate: 'Grade minimum requis : <min>{{min}}</min> · ton grade actuel : <mine>{{mine}}</mine>', settings: 'Paramètres', leaveVoice: 'Quitter vocal', joinVoice: 'Rejoindre vocal', surfaces: 'Surfaces du channel',
      allOff: 'Toutes les surfaces de ce channel sont désactivées.',
    },
  },
};
