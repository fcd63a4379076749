import type { fr } from './fr';

export const it: typeof fr = {
  groupVoice: {
    state: { deafened: 'Audio disattivato', muted: 'Muto', connected: 'Connesso' },
    connectedTo: 'Connesso a #{{name}}', joinRefused: 'Connessione vocale rifiutata', leaveFailed: 'Uscita dalla vocale non riuscita', shareFailed: 'Condivisione non riuscita.',
    micWaiting: 'In attesa del permesso del microfono…', micReady: 'Microfono pronto. Clicca per entrare nel canale vocale.', join: 'Entra in vocale',
    micNeeded: 'Qu3nzo ha bisogno di accedere al tuo microfono per entrare in vocale.', micEnable: 'Attiva il microfono', me: 'Io', webcam: 'Webcam', you: 'tu', ping: '{{ms}} ms',
    report: 'Segnala le parole di {{name}}', controls: 'Controlli della vocale', unmute: 'Riattiva il microfono', mute: 'Disattiva il microfono', undeafen: "Riattiva l'audio", deafen: "Disattiva l'audio",
    cameraOff: 'Spegni la fotocamera', cameraOn: 'Attiva la fotocamera', leave: 'Esci dalla stanza', room: 'Stanza «{{name}}»', joinToTalk: 'Entra in vocale per parlare.',
    inRoom: '{{count}} nella stanza', participants_one: '{{count}} partecipante', participants_other: '{{count}} partecipanti', waiting: 'In attesa di altri partecipanti…',
    streams: { unavailable: 'Stream non disponibili', loading: 'Caricamento…', none: 'Nessuno stream in corso', withWebcam: '· webcam', watch: 'Entra per guardare' },
    stream: {
      intro: 'Condividi lo schermo o la fotocamera con la stanza.', user: 'Utente {{id}}', screenOff: 'Interrompi la condivisione dello schermo', screenOn: 'Condividi lo schermo',
      publish: 'Pubblica sullo Stream del gruppo', yourScreen: 'Il tuo schermo', nobody: 'Per ora nessuno condivide.',
    },
  },
};
