import type { fr } from './fr';

export const es: typeof fr = {
  srvTools: {
    kindLocal: 'Local (VPN)',
    kindDedicated: 'Dedicado',
    tabsLabel: 'Secciones del servidor',
    sections: {
      rcon: 'RCON',
      config: 'Configuración',
      stats: 'Estadísticas',
      players: 'Jugadores',
      live: 'Partida en directo',
      mods: 'Mods',
      map: 'Mapa',
      ftp: 'FTP',
      folder: 'Carpeta',
      install: 'Instalar',
    },
    rconRequired: {
      title: 'Se necesita conexión RCON',
      admin: 'Configura la consola en la pestaña RCON.',
      member: 'La consola RCON aún no está configurada. Pide a un admin de la partida que la active.',
      go: 'Ir a la pestaña RCON',
    },
  },
};
