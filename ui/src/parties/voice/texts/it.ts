import type { fr } from './fr';

export const it: typeof fr = {
  partyStream: {
    speaking: 'Parla…', shareRefused: 'Solo il creatore può trasmettere in questa partita.',
    title: { host: 'Trasmissione del creatore — #{{channel}}', screen: '🔴 Stai condividendo lo schermo in #{{channel}}', camera: '🔴 La tua fotocamera è condivisa in #{{channel}}', idle: 'Condividi schermo o fotocamera in #{{channel}}' },
    fullScreen: 'Schermo intero — {{name}}', unavailable: 'Stream non disponibile.', forbidden: 'Trasmissione non consentita in questa stanza',
    shareOnly: 'Questa partita è di tipo Condivisione schermo: trasmette solo il creatore. Ricevi il suo video e il suo audio in diretta.',
    joinFirst: 'Devi entrare nella vocale della stanza perché gli altri ricevano la tua condivisione e la tua voce.', mine: 'La mia condivisione', myScreen: 'Il mio schermo', myCamera: 'La mia fotocamera',
    theirCamera: '{{name}} — fotocamera', none: 'Nessuna condivisione in corso.', shareError: 'Condivisione rifiutata: {{error}}', leave: 'Esci',
  },
};
