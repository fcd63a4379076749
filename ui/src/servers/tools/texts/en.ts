import type { fr } from './fr';

export const en: typeof fr = {
  srvTools: {
    kindLocal: 'Local (VPN)',
    kindDedicated: 'Dedicated',
    tabsLabel: 'Server sections',
    sections: {
      rcon: 'RCON',
      config: 'Configuration',
      stats: 'Stats',
      players: 'Players',
      live: 'Live match',
      mods: 'Mods',
      map: 'Map',
      ftp: 'FTP',
      folder: 'Folder',
      install: 'Install',
    },
    rconRequired: {
      title: 'RCON connection required',
      admin: 'Set up the console in the RCON tab.',
      member: "The RCON console isn't set up yet. Ask an admin of the party to enable it.",
      go: 'Go to the RCON tab',
    },
  },
};
