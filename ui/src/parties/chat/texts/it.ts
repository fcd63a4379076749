import type { fr } from './fr';

export const it: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'generale', generalVoice: 'Vocale generale', generalStream: 'Stream generale' },
    kind: { hybrid: 'Stanza', text: 'Testo', voice: 'Vocale', stream: 'Stream', dedicated: 'Dedicato', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Bianco', argent: 'Argento', doux: 'Tenue', faible: 'Sbiadito', hot: 'Acceso', rouge: 'Rosso', rose: 'Rosa', magenta: 'Magenta', orange: 'Arancione', or: 'Oro', jaune: 'Giallo',
      lime: 'Lime', acide: 'Acido', menthe: 'Menta', teal: 'Verde acqua', cyan: 'Ciano', glace: 'Ghiaccio', royal: 'Reale', indigo: 'Indaco', violet: 'Viola', mauve: 'Malva', aucun: 'Nessuno', bleu: 'Blu',
      vert: 'Verde', ardoise: 'Ardesia',
    },
    tooLong: 'Messaggio troppo lungo (max {{max}} caratteri)', writeForbidden: 'Scrittura non consentita in questa stanza', sendRefused: 'Invio rifiutato', deleteAsk: 'Eliminare questo messaggio?',
    deleteRefused: 'Eliminazione rifiutata', empty: 'Nessun messaggio — sii il primo a scrivere qui.', reportTitle: 'Segnala il messaggio', editRefused: 'Modifica rifiutata', edited: '(modificato)',
    replyMessage: 'messaggio', replyDeleted: 'messaggio eliminato', deleted: 'Messaggio eliminato.', reply: 'Rispondi', edit: 'Modifica', delete: 'Elimina', report: 'Segnala',
    composer: {
      readFailed: 'Lettura non riuscita', linkPrompt: 'URL del link', notImage: 'File non supportato (serve un’immagine)', signedOut: 'Accesso non effettuato', emptyAnswer: 'Risposta vuota',
      uploadRefused: 'Caricamento immagine rifiutato', replyingTo: 'Risposta a <name>{{name}}</name>', cancelReply: 'Annulla la risposta', toolbar: 'Formattazione', bold: 'Grassetto (Ctrl/Cmd+B)',
      italic: 'Corsivo (Ctrl/Cmd+I)', underline: 'Sottolinea (Ctrl/Cmd+U)', colour: 'Colore del testo', highlight: 'Evidenzia', link: 'Link (Ctrl/Cmd+K)', emoji: 'Inserisci un emoji',
      image: 'Immagine', message: 'Messaggio', placeholder: 'Scrivi un messaggio…', send: 'Invia', tooLong: 'Troppo lungo (max {{max}} caratteri di HTML)',
    },
  },
};
