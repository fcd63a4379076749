import type { fr } from './fr';

export const it: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Avvisi',
        overlay: 'Overlay avvisi attivo',
        simulate: 'Simula',
        random: 'Casuale',
        clear: 'Svuota la coda ({{n}})',
        edit: 'Modifica gli avvisi',
      },
      editor: {
        title: 'Modifica gli avvisi',
        kinds: 'Tipi di avviso',
        titleField: 'Titolo',
        subtitleField: 'Sottotitolo',
        tokens: 'Inserisci:',
        accent: 'Colore',
        emoji: 'Emoji',
        emoticon: 'Emoticon',
        sound: 'Scegli un suono',
        soundDialog: 'Scegli un suono di avviso (≤ 5 s)',
        play: 'Ascolta',
        noSound: 'Senza suono',
        tooLong: 'Suono troppo lungo',
        tooLongBody: '{{d}} s — il limite è 5 s.',
        soundFailed: 'Suono illeggibile',
        unreadable: 'File audio illeggibile.',
        cost: 'La prima modifica di questo tipo costa {{cost}} gemme.',
        free: 'Tipo personalizzato: le modifiche sono gratuite.',
        shortTitle: 'Saldo insufficiente',
        short: 'Saldo insufficiente: personalizzare questo avviso costa {{cost}} gemme (ne hai {{balance}}).',
        reset: 'Ripristina questo tipo',
      },
      kinds: {
        follow: 'Nuovo follow',
        sub: 'Abbonamento',
        raid: 'Raid',
        tip: 'Mancia della community',
      },
      titles: {
        follow: '{{user}} ti segue!',
        sub: '{{user}} si abbona!',
        raid: 'Raid di {{user}}!',
        tip: '{{user}} invia {{amount}} gemme',
      },
      subtitles: {
        follow: 'Benvenuto nella banda.',
        subMonths: '{{amount}} mesi in totale',
        subFirst: 'Primo mese — Grazie!',
        raid: 'Arrivano {{amount}} spettatori',
        raidNone: 'Benvenuti a tutti!',
        tip: 'Grazie per la spinta!',
      },
    },
  },
};
