// Texts of remote play: the guests' devices and slots, the host's driver,
// kill switch, live input and injection health, the audit, and the guest's
// input capture.

export const fr = {
  partyRemote: {
    kind: { gamepad: 'Manette', keyboard: 'Clavier', mouse: 'Souris' },
    systemKeyboard: 'Clavier système', systemMouse: 'Souris système', user: 'User {{id}}', userNumber: 'user #{{id}}', save: 'Enregistrer',
    hostOnly: "Le pilote, le kill switch et la santé de l'injection concernent la machine du host : lui seul les voit.",
    devices: {
      allowedToast: 'Autorisé', blockedToast: 'Bloqué', refused: 'Action refusée', slotRefused: 'Slot refusé', mergeRefused: 'Fusion refusée', title: 'Périphériques & slots',
      none: "Aucun périphérique annoncé pour l'instant : les guests annoncent leur clavier, leur souris et leurs manettes en ouvrant la partie.",
      allowed: 'autorisé', blocked: 'bloqué', pending: 'en attente', slotOf: 'Slot de {{name}}', allowFirst: "Autorise d'abord le device", mergeOf: 'Fusion de {{name}}',
      mergeHint: "Partager le slot d'un autre joueur", solo: 'solo', block: 'Bloquer', reallow: 'Réautoriser', allow: 'Autoriser',
    },
    driver: {
      installed: 'ViGEmBus installé', installFailed: 'Installation auto échouée', tryManual: 'Tente le téléchargement manuel via le bouton ci-dessous.', title: 'Pilote de manettes virtuelles',
      checking: 'Vérification du pilote…', ready: 'ViGEmBus prêt — les manettes guests sont injectées comme Xbox 360 virtuels.',
      missing: 'ViGEmBus absent : les manettes des guests ne peuvent pas être injectées (clavier et souris fonctionnent).', install: 'Installer auto (winget)',
      manual: 'Télécharger manuellement', recheck: 'Re-vérifier',
    },
    kill: {
      cut: 'Inputs guests coupés', restored: 'Inputs guests réactivés', toggleRefused: 'Toggle refusé', shortcutSaved: 'Raccourci enregistré', shortcutOff: 'Raccourci désactivé',
      shortcutRefused: 'Raccourci refusé', title: 'Kill switch global', unknown: 'état inconnu', active: 'ACTIF (inputs coupés)', inactive: 'inactif', restore: 'Réactiver', cutButton: 'Couper',
      shortcut: 'Raccourci système', shortcutExample: 'ex: CommandOrControl+Shift+K', shortcutHint: 'Le raccourci marche même quand le jeu a le focus ; vide, il est retiré.',
    },
    live: {
      title: 'Événements en direct', none: "Aucun input reçu pour l'instant.", buttons: 'btn', axes: 'axes', keys: 'touches', mouse: 'souris',
      events_one: '{{count}} évt', events_other: '{{count}} évts', from: ' · de {{name}}',
    },
    health: {
      relaunchCancelled: 'Relance en admin annulée', title: "Santé de l'injection", injected: 'Injectés : <n>{{n}}</n>', errors: 'Erreurs : <n>{{n}}</n>', lastError: 'Dernière erreur : {{error}}',
      dropped: "Des inputs arrivent mais aucun n'est injecté : autorise le device du guest et donne-lui un slot (P1 à P8).",
      elevation: "Les inputs partent bien, mais le système ignore ceux qui visent un jeu lancé en administrateur tant que Qu3nzo ne l'est pas.", relaunch: 'Relancer en administrateur',
    },
    audit: { title: 'Audit log (rétention 24 h)', refresh: 'Rafraîchir', none: 'Aucune action enregistrée sur les dernières 24 h.' },
    capture: {
      notAllowed: "Demande au host d'autoriser ton clavier/souris pour interagir.", slots: 'Clavier {{keyboard}} · Souris {{mouse}}', click: 'Clique pour capturer ton clavier/souris',
      captured: 'Inputs capturés', escape: '{{slots}} · Esc pour quitter', release: 'Échap pour relâcher', joinVoice: 'Rejoins le vocal pour envoyer tes inputs au host.',
      lockRefused: 'Le navigateur refuse de verrouiller le pointeur.',
    },
  },
};
