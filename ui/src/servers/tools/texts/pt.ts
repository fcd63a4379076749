import type { fr } from './fr';

export const pt: typeof fr = {
  srvTools: {
    kindLocal: 'Local (VPN)',
    kindDedicated: 'Dedicado',
    tabsLabel: 'Secções do servidor',
    sections: {
      rcon: 'RCON',
      config: 'Configuração',
      stats: 'Estatísticas',
      players: 'Jogadores',
      live: 'Partida em direto',
      mods: 'Mods',
      map: 'Mapa',
      ftp: 'FTP',
      folder: 'Pasta',
      install: 'Instalar',
    },
    rconRequired: {
      title: 'Ligação RCON necessária',
      admin: 'Configura a consola no separador RCON.',
      member: 'A consola RCON ainda não está configurada. Pede a um admin da partida que a ative.',
      go: 'Ir para o separador RCON',
    },
  },
};
