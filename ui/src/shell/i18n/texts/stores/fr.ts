// Texts of the app-wide stores (emoticon picker categories, profile dialog, family mode PIN).

export const fr = {
  profileModal: {
    title: 'Profil utilisateur',
    you: "C'est toi",
    joined: 'Membre depuis le {{date}}',
  },
  emoticons: {
    pickerMine: 'Mes émoticônes',
    pickerReceived: 'Reçues',
  },
  familySafe: {
    pin: {
      format: 'PIN doit faire 4 chiffres',
      mismatch: 'Les PINs ne correspondent pas',
      locked: "Verrouillé temporairement (trop d'erreurs)",
      badCurrent: 'PIN actuel incorrect',
      bad: 'PIN incorrect',
    },
  },
};
