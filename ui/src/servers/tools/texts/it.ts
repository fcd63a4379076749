import type { fr } from './fr';

export const it: typeof fr = {
  srvTools: {
    kindLocal: 'Locale (VPN)',
    kindDedicated: 'Dedicato',
    tabsLabel: 'Sezioni del server',
    sections: {
      rcon: 'RCON',
      config: 'Configurazione',
      stats: 'Statistiche',
      players: 'Giocatori',
      live: 'Partita in diretta',
      mods: 'Mod',
      map: 'Mappa',
      ftp: 'FTP',
      folder: 'Cartella',
      install: 'Installa',
    },
    rconRequired: {
      title: 'Connessione RCON necessaria',
      admin: 'Configura la console nella scheda RCON.',
      member: 'La console RCON non è ancora configurata. Chiedi a un admin della partita di attivarla.',
      go: 'Vai alla scheda RCON',
    },
  },
};
