// Texts of the clip-service block of Settings › Jeux.
export const fr = {
  gamesSettings: {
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
