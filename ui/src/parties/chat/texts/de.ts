import type { fr } from './fr';

export const de: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'allgemein', generalVoice: 'Allgemeine Sprache', generalStream: 'Allgemeiner Stream' },
    kind: { hybrid: 'Raum', text: 'Text', voice: 'Sprache', stream: 'Stream', dedicated: 'Dediziert', system: 'System' },
    swatch: {
      auto: 'Auto', blanc: 'Weiß', argent: 'Silber', doux: 'Sanft', faible: 'Blass', hot: 'Knallig', rouge: 'Rot', rose: 'Rosa', magenta: 'Magenta', orange: 'Orange', or: 'Gold', jaune: 'Gelb',
      lime: 'Limette', acide: 'Säure', menthe: 'Minze', teal: 'Petrol', cyan: 'Cyan', glace: 'Eis', royal: 'Königsblau', indigo: 'Indigo', violet: 'Violett', mauve: 'Mauve', aucun: 'Keine', bleu: 'Blau',
      vert: 'Grün', ardoise: 'Schiefer',
    },
    tooLong: 'Nachricht zu lang (max. {{max}} Zeichen)', writeForbidden: 'Schreiben ist in diesem Raum nicht erlaubt', sendRefused: 'Senden abgelehnt', deleteAsk: 'Diese Nachricht löschen?',
    deleteRefused: 'Löschen abgelehnt', empty: 'Keine Nachrichten — schreib als Erster hier.', reportTitle: 'Nachricht melden', editRefused: 'Änderung abgelehnt', edited: '(bearbeitet)',
    replyMessage: 'Nachricht', replyDeleted: 'gelöschte Nachricht', deleted: 'Nachricht gelöscht.', reply: 'Antworten', edit: 'Bearbeiten', delete: 'Löschen', report: 'Melden',
    composer: {
      readFailed: 'Lesen nicht möglich', linkPrompt: 'URL des Links', notImage: 'Datei nicht unterstützt (Bild erwartet)', signedOut: 'Nicht angemeldet', emptyAnswer: 'Leere Antwort',
      uploadRefused: 'Bild-Upload abgelehnt', replyingTo: 'Antwort an <name>{{name}}</name>', cancelReply: 'Antwort abbrechen', toolbar: 'Formatierung', bold: 'Fett (Strg/Cmd+B)',
      italic: 'Kursiv (Strg/Cmd+I)', underline: 'Unterstreichen (Strg/Cmd+U)', colour: 'Textfarbe', highlight: 'Hervorheben', link: 'Link (Strg/Cmd+K)', emoji: 'Emoji einfügen',
      image: 'Bild', message: 'Nachricht', placeholder: 'Schreib eine Nachricht…', send: 'Senden', tooLong: 'Zu lang (max. {{max}} Zeichen HTML)',
    },
  },
};
