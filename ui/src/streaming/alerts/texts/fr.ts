// Texts of the stream alerts: the four kinds, their menu, the stage display
// and the editor.

export const fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Alerts',
        overlay: 'Overlay alerts actif',
        simulate: 'Simuler',
        random: 'Aléatoire',
        clear: 'Vider la file ({{n}})',
        edit: 'Éditer les alertes',
      },
      editor: {
        title: 'Éditer les alertes',
        kinds: "Types d'alerte",
        titleField: 'Titre',
        subtitleField: 'Sous-titre',
        tokens: 'Insérer :',
        accent: 'Couleur',
        emoji: 'Emoji',
        emoticon: 'Emoticône',
        sound: 'Choisir un son',
        soundDialog: "Choisir un son d'alerte (≤ 5 s)",
        play: 'Écouter',
        noSound: 'Sans son',
        tooLong: 'Son trop long',
        tooLongBody: '{{d}} s — la limite est de 5 s.',
        soundFailed: 'Son illisible',
        unreadable: 'Fichier audio illisible.',
        cost: 'Le premier changement de ce type coûte {{cost}} gems.',
        free: 'Type personnalisé : les changements sont gratuits.',
        shortTitle: 'Solde insuffisant',
        short: 'Solde insuffisant : personnaliser cette alerte coûte {{cost}} gems (tu as {{balance}}).',
        reset: 'Réinitialiser ce type',
      },
      kinds: { follow: 'Nouveau follow', sub: 'Abonnement', raid: 'Raid', tip: 'Tip communautaire' },
      titles: { follow: '{{user}} follow !', sub: "{{user}} s'abonne !", raid: 'Raid de {{user}} !', tip: '{{user}} envoie {{amount}} gems' },
      subtitles: {
        follow: 'Bienvenue dans la quènzo.',
        subMonths: '{{amount}} mois cumulés',
        subFirst: 'Premier mois — Merci !',
        raid: '{{amount}} viewers déboulent',
        raidNone: 'Bienvenue à tous !',
        tip: 'Merci pour le boost !',
      },
    },
  },
};
