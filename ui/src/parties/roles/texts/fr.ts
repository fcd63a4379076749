// Texts of party permissions: the role bits, a channel's capabilities per
// role and the member rank badge.

export const fr = {
  partyPerms: {
    defaultRole: { owner: 'Propriétaire', admin: 'Admin', moderator: 'Modérateur', member: 'Membre' },
    bit: {
      admin: { label: 'ADMIN', help: 'Override toutes les permissions' }, manageRoles: { label: 'Gérer rôles', help: 'Créer / modifier / assigner rôles' },
      manageChannels: { label: 'Gérer channels', help: 'Créer / renommer / supprimer channels' }, manageServer: { label: 'Gérer serveur', help: "Modifier la config RCON d'un channel dédié" },
      console: { label: 'Voir console', help: 'Ouvrir la console RCON live (lecture/commandes)' }, kick: { label: 'Kick', help: 'Virer un membre de la partie' },
      write: { label: 'Écrire', help: 'Envoyer des messages dans les channels text' }, speak: { label: 'Parler', help: 'Parler dans les channels vocaux' },
    },
    cap: { can_view: 'Voir', can_send: 'Écrire', can_voice: 'Vocal', can_stream: 'Diffuser' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membre', custom: 'Custom', title: 'Rang Quènzo (membre de la party)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Mise à jour refusée', role: 'Rôle', restricted: 'restreint', hostKeepsAdmin: 'host doit garder ADMIN', title: 'Permissions — #{{name}}',
    hint: 'Défaut = tout le monde. Coche un ou plusieurs rôles pour une capacité → seuls leurs porteurs y auront accès. Owner, admin et « Gérer channels » passent toujours.',
    noRoles: "Aucun rôle. Crée des rôles dans l'onglet « Rôles » pour restreindre l'accès.",
  },
};
