// Texts of the Palworld rankings and of the players read from a world save.
export const fr = {
  palworldStats: {
    title: 'Statistiques Palworld',
    needSftp: "Les statistiques lisent la sauvegarde du monde : configure d'abord l'accès SFTP (onglet FTP).",
    noFolder: 'Dossier de données du serveur introuvable (réinstalle ou ré-enregistre la config).',
    reading: 'Lecture de la sauvegarde du monde…',
    empty: 'Aucun joueur dans la sauvegarde.',
    noOffline: 'Aucun joueur hors-ligne dans la sauvegarde.',
    refresh: 'Relire la sauvegarde',
    byScore: 'Score',
    byPals: 'Pals',
    byLucky: 'Shiny',
    byBoss: 'Boss',
    species: 'Espèces',
    player: 'Joueur',
    level: 'Niv.',
    score: 'Score',
    owners: 'Dresseurs',
    weights: 'Barème : niveau ×{{wPlayerLevel}} · niveaux des pals ×{{wPalLevel}} · normal ×{{wPalNormal}} · shiny ×{{wPalShiny}} · boss ×{{wPalBoss}}',
  },
};

export const en: typeof fr = {
  palworldStats: {
    title: 'Palworld statistics',
    needSftp: 'The statistics read the world save: set up SFTP access first (FTP tab).',
    noFolder: "The server's data folder was not found (reinstall or record the configuration again).",
    reading: 'Reading the world save…',
    empty: 'No player in the save.',
    noOffline: 'No offline player in the save.',
    refresh: 'Read the save again',
    byScore: 'Score',
    byPals: 'Pals',
    byLucky: 'Shiny',
    byBoss: 'Boss',
    species: 'Species',
    player: 'Player',
    level: 'Lvl',
    score: 'Score',
    owners: 'Tamers',
    weights: 'Scoring: level ×{{wPlayerLevel}} · pal levels ×{{wPalLevel}} · normal ×{{wPalNormal}} · shiny ×{{wPalShiny}} · boss ×{{wPalBoss}}',
  },
};
