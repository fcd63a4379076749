import type { fr } from './fr';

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
