// Texts of the server tools of a dedicated channel: the header, the section
// tabs and what sections needing the console show without it.
import { SECTION_LABEL } from './sections';

export const fr = {
  srvTools: {
    kindLocal: 'Local (VPN)',
    kindDedicated: 'Dédié',
    tabsLabel: 'Sections du serveur',
    // The French names are the section table's own.
    sections: { ...SECTION_LABEL },
    rconRequired: {
      title: 'Connexion RCON requise',
      admin: "Configure la console dans l'onglet RCON.",
      member: "La console RCON n'est pas encore configurée. Demande à un admin de la party de l'activer.",
      go: "Aller à l'onglet RCON",
    },
  },
};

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

export const ar: typeof fr = {
  srvTools: {
    kindLocal: 'محلي (VPN)',
    kindDedicated: 'مخصص',
    tabsLabel: 'أقسام الخادم',
    sections: {
      rcon: 'RCON',
      config: 'الإعدادات',
      stats: 'الإحصائيات',
      players: 'اللاعبون',
      live: 'مباراة مباشرة',
      mods: 'التعديلات',
      map: 'الخريطة',
      ftp: 'FTP',
      folder: 'المجلد',
      install: 'التثبيت',
    },
    rconRequired: {
      title: 'يلزم اتصال RCON',
      admin: 'اضبط وحدة التحكم في تبويب RCON.',
      member: 'وحدة تحكم RCON غير مضبوطة بعد. اطلب من أحد مشرفي الجلسة تفعيلها.',
      go: 'الانتقال إلى تبويب RCON',
    },
  },
};

export const ja: typeof fr = {
  srvTools: {
    kindLocal: 'ローカル (VPN)',
    kindDedicated: '専用',
    tabsLabel: 'サーバーのセクション',
    sections: {
      rcon: 'RCON',
      config: '設定',
      stats: '統計',
      players: 'プレイヤー',
      live: 'ライブマッチ',
      mods: 'Mod',
      map: 'マップ',
      ftp: 'FTP',
      folder: 'フォルダー',
      install: 'インストール',
    },
    rconRequired: {
      title: 'RCON 接続が必要です',
      admin: 'RCON タブでコンソールを設定してください。',
      member: 'RCON コンソールはまだ設定されていません。パーティーの管理者に有効化を頼んでください。',
      go: 'RCON タブへ',
    },
  },
};

export const zh: typeof fr = {
  srvTools: {
    kindLocal: '本地 (VPN)',
    kindDedicated: '专用',
    tabsLabel: '服务器分区',
    sections: {
      rcon: 'RCON',
      config: '配置',
      stats: '统计',
      players: '玩家',
      live: '实时比赛',
      mods: '模组',
      map: '地图',
      ftp: 'FTP',
      folder: '文件夹',
      install: '安装',
    },
    rconRequired: {
      title: '需要 RCON 连接',
      admin: '在 RCON 标签页中配置控制台。',
      member: 'RCON 控制台尚未配置。请让队伍的管理员启用它。',
      go: '前往 RCON 标签页',
    },
  },
};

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

export const ko: typeof fr = {
  srvTools: {
    kindLocal: '로컬 (VPN)',
    kindDedicated: '전용',
    tabsLabel: '서버 섹션',
    sections: {
      rcon: 'RCON',
      config: '구성',
      stats: '통계',
      players: '플레이어',
      live: '실시간 경기',
      mods: '모드',
      map: '지도',
      ftp: 'FTP',
      folder: '폴더',
      install: '설치',
    },
    rconRequired: {
      title: 'RCON 연결이 필요해요',
      admin: 'RCON 탭에서 콘솔을 설정하세요.',
      member: 'RCON 콘솔이 아직 설정되지 않았어요. 파티 관리자에게 활성화를 요청하세요.',
      go: 'RCON 탭으로 이동',
    },
  },
};
