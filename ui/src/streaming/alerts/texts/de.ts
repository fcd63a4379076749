import type { fr } from './fr';

export const de: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Alerts',
        overlay: 'Alert-Overlay aktiv',
        simulate: 'Simulieren',
        random: 'Zufällig',
        clear: 'Warteschlange leeren ({{n}})',
        edit: 'Alerts bearbeiten',
      },
      editor: {
        title: 'Alerts bearbeiten',
        kinds: 'Alert-Typen',
        titleField: 'Titel',
        subtitleField: 'Untertitel',
        tokens: 'Einfügen:',
        accent: 'Farbe',
        emoji: 'Emoji',
        emoticon: 'Emoticon',
        sound: 'Sound auswählen',
        soundDialog: 'Alert-Sound auswählen (≤ 5 s)',
        play: 'Anhören',
        noSound: 'Ohne Sound',
        tooLong: 'Sound zu lang',
        tooLongBody: '{{d}} s – das Limit liegt bei 5 s.',
        soundFailed: 'Sound nicht lesbar',
        unreadable: 'Audiodatei nicht lesbar.',
        cost: 'Die erste Änderung dieses Typs kostet {{cost}} Edelsteine.',
        free: 'Angepasster Typ: Änderungen sind kostenlos.',
        shortTitle: 'Guthaben reicht nicht',
        short: 'Guthaben reicht nicht: Diesen Alert anzupassen kostet {{cost}} Edelsteine (du hast {{balance}}).',
        reset: 'Diesen Typ zurücksetzen',
      },
      kinds: {
        follow: 'Neuer Follow',
        sub: 'Abo',
        raid: 'Raid',
        tip: 'Community-Trinkgeld',
      },
      titles: {
        follow: '{{user}} folgt!',
        sub: '{{user}} abonniert!',
        raid: 'Raid von {{user}}!',
        tip: '{{user}} sendet {{amount}} Edelsteine',
      },
      subtitles: {
        follow: 'Willkommen in der Crew.',
        subMonths: '{{amount}} Monate insgesamt',
        subFirst: 'Erster Monat – Danke!',
        raid: '{{amount}} Zuschauer strömen herein',
        raidNone: 'Willkommen an alle!',
        tip: 'Danke für den Boost!',
      },
    },
  },
};
