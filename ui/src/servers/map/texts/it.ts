import type { fr } from './fr';

export const it: typeof fr = {
  srvMap: {
    none: 'Nessuna mappa rilevata',
    noneHint: 'Installa Dynmap o BlueMap (mod o plugin) sul tuo server Minecraft per vederne la mappa qui.',
    redetect: 'Rileva di nuovo',
    title: 'Mappa · {{kind}}',
    host: 'Host',
    refresh: 'Aggiorna',
    open: 'Apri nel browser',
    frame: 'Mappa del server',
    badHost: 'Host non valido: lettere, cifre, punto, trattino, trattino basso o IPv6 tra parentesi quadre.',
  },
};
