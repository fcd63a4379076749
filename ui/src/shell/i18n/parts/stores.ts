// Texts of the app-wide stores (emoticon picker categories, profile dialog).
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
};

export const en = {
  profileModal: {
    title: 'User profile',
    you: "That's you",
    joined: 'Member since {{date}}',
  },
  emoticons: {
    pickerMine: 'My emoticons',
    pickerReceived: 'Received',
  },
};
