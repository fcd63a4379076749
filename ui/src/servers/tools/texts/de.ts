import type { fr } from './fr';

export const de: typeof fr = {
  srvTools: {
    kindLocal: 'Lokal (VPN)',
    kindDedicated: 'Dediziert',
    tabsLabel: 'Serverbereiche',
    sections: {
      rcon: 'RCON',
      config: 'Konfiguration',
      stats: 'Statistiken',
      players: 'Spieler',
      live: 'Live-Match',
      mods: 'Mods',
      map: 'Karte',
      ftp: 'FTP',
      folder: 'Ordner',
      install: 'Installation',
    },
    rconRequired: {
      title: 'RCON-Verbindung erforderlich',
      admin: 'Richte die Konsole im Tab RCON ein.',
      member: 'Die RCON-Konsole ist noch nicht eingerichtet. Bitte einen Admin der Party, sie zu aktivieren.',
      go: 'Zum Tab RCON',
    },
  },
};
