// Texts of the stream alerts: the four kinds, their menu, the stage display
// and the editor.
export const fr = {
  streaming: {
    alerts: {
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

export const en: typeof fr = {
  streaming: {
    alerts: {
      kinds: { follow: 'New follow', sub: 'Subscription', raid: 'Raid', tip: 'Community tip' },
      titles: { follow: '{{user}} follows!', sub: '{{user}} subscribes!', raid: 'Raid from {{user}}!', tip: '{{user}} sends {{amount}} gems' },
      subtitles: {
        follow: 'Welcome to the quènzo.',
        subMonths: '{{amount}} months in a row',
        subFirst: 'First month — Thank you!',
        raid: '{{amount}} viewers are pouring in',
        raidNone: 'Welcome, everyone!',
        tip: 'Thanks for the boost!',
      },
    },
  },
};
