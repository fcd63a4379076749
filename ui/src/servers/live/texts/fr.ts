// Texts of the live-match section of a server party: the roster, the game's
// log, the kill feed, its chat and the match statistics.

export const fr = {
  srvLive: {
    chat: 'Chat',
    deaths: 'Morts',
    feed: 'Fil des kills',
    kills: 'Kills',
    log: 'Journal de la partie',
    logFile: 'Fichier (relatif au dossier SFTP)',
    map: 'Carte :',
    needFiles: "Configure l'accès SFTP (onglet FTP) pour suivre les kills et les équipes.",
    noKill: "Aucun kill pour l'instant.",
    noMessage: 'Aucun message.',
    noPlayer: 'Aucun joueur sur le serveur.',
    noStats: 'Pas encore de statistiques pour ce match.',
    phase: 'Phase : {{phase}}',
    ping: 'Ping',
    player: 'Joueur',
    players: '{{n}} joueur(s)',
    points: 'Points',
    rank: 'Rang',
    reading: 'Lecture du statut…',
    score: 'Score',
    spectator: 'Spectateur',
    stats: 'Statistiques du match',
    team: 'Équipe',
    teamChat: '(équipe)',
    title: 'Match en direct',
    kill: '<attacker/> a tué <victim/>',
    suicide: "<victim/> s'est suicidé",
    phases: {
      warmup: 'échauffement',
      restart: 'redémarrage',
      exit: 'fin de la carte',
    },
  },
};
