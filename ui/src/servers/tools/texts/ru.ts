import type { fr } from './fr';

export const ru: typeof fr = {
  srvTools: {
    kindLocal: 'Локальный (VPN)',
    kindDedicated: 'Выделенный',
    tabsLabel: 'Разделы сервера',
    sections: {
      rcon: 'RCON',
      config: 'Настройки',
      stats: 'Статистика',
      players: 'Игроки',
      live: 'Матч в прямом эфире',
      mods: 'Моды',
      map: 'Карта',
      ftp: 'FTP',
      folder: 'Папка',
      install: 'Установка',
    },
    rconRequired: {
      title: 'Нужно подключение RCON',
      admin: 'Настрой консоль на вкладке RCON.',
      member: 'Консоль RCON ещё не настроена. Попроси админа партии включить её.',
      go: 'Перейти на вкладку RCON',
    },
  },
};
