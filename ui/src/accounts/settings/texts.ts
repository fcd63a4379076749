// Texts of the handles, installed games and clip-service blocks of Settings › Jeux.
export const fr = {
  gamesSettings: {
    handles: {
      title: 'Comptes gaming',
      hint: 'Tes pseudos par plateforme, visibles sur ton profil.',
      loadFailed: 'Impossible de charger les comptes gaming.',
      locked: 'Vérifié via OAuth — verrouillé.',
      detect: 'Détecter mon pseudo',
      steamLinked: 'Steam déjà lié',
      detectedTitle: 'Compte Steam détecté',
      detectedDesc: 'Steam : {{name}} (ID {{id}}). Pense à sauvegarder.',
      noneDetected: 'Aucun compte détecté',
      save: 'Sauvegarder',
      savedTitle: 'Jeux sauvegardés',
      converted: 'Steam converti en SteamID64 ({{id}}) — ton avatar sera reconnu sur les serveurs.',
      viewProfile: 'Voir le profil',
      failed: 'Échec',
    },
    installed: {
      title: 'Jeux installés',
      hint: 'Scanne les launchers de ce PC pour remplir ta bibliothèque.',
      scan: 'Scanner',
      scanned: '{{count}} jeu(x) détecté(s) ({{parts}}).',
      failed: 'Scan impossible',
    },
    medal: {
      title: 'Medal',
      hint: 'Colle l’URL de ton profil Medal (medal.tv/users/…) ou ton userId : tes clips publics deviennent disponibles dans le composer.',
      input: 'URL du profil Medal ou userId',
      connect: 'Connecter',
      linkedTitle: 'Medal connecté',
      linkedDesc: '{{name}} est lié à ton compte.',
      inputMissing: 'Colle l’URL de ton profil Medal ou ton userId.',
    },
  },
};

export const en = {
  gamesSettings: {
    handles: {
      title: 'Gaming accounts',
      hint: 'Your names per platform, shown on your profile.',
      loadFailed: 'Could not load the gaming accounts.',
      locked: 'Verified through OAuth — locked.',
      detect: 'Detect my name',
      steamLinked: 'Steam already linked',
      detectedTitle: 'Steam account detected',
      detectedDesc: 'Steam: {{name}} (ID {{id}}). Remember to save.',
      noneDetected: 'No account detected',
      save: 'Save',
      savedTitle: 'Games saved',
      converted: 'Steam converted to SteamID64 ({{id}}) — your avatar will be recognised on servers.',
      viewProfile: 'View profile',
      failed: 'Failed',
    },
    installed: {
      title: 'Installed games',
      hint: 'Scan the launchers of this PC to fill your library.',
      scan: 'Scan',
      scanned: '{{count}} game(s) detected ({{parts}}).',
      failed: 'Scan failed',
    },
    medal: {
      title: 'Medal',
      hint: 'Paste your Medal profile URL (medal.tv/users/…) or your userId: your public clips become available in the composer.',
      input: 'Medal profile URL or userId',
      connect: 'Connect',
      linkedTitle: 'Medal connected',
      linkedDesc: '{{name}} is linked to your account.',
      inputMissing: 'Paste your Medal profile URL or your userId.',
    },
  },
};
