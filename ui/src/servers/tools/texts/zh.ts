import type { fr } from './fr';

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
