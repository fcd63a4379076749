import type { fr } from './fr';

export const en: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Alerts',
        overlay: 'Alerts overlay on',
        simulate: 'Simulate',
        random: 'Random',
        clear: 'Empty the queue ({{n}})',
        edit: 'Edit the alerts',
      },
      editor: {
        title: 'Edit the alerts',
        kinds: 'Alert kinds',
        titleField: 'Title',
        subtitleField: 'Subtitle',
        tokens: 'Insert:',
        accent: 'Colour',
        emoji: 'Emoji',
        emoticon: 'Emoticon',
        sound: 'Choose a sound',
        soundDialog: 'Choose an alert sound (≤ 5 s)',
        play: 'Listen',
        noSound: 'No sound',
        tooLong: 'Sound too long',
        tooLongBody: '{{d}} s — the limit is 5 s.',
        soundFailed: 'Unreadable sound',
        unreadable: 'Unreadable audio file.',
        cost: 'The first change to this kind costs {{cost}} gems.',
        free: 'Customised kind: changes are free.',
        shortTitle: 'Not enough gems',
        short: 'Not enough gems: customising this alert costs {{cost}} gems (you have {{balance}}).',
        reset: 'Reset this kind',
      },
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
