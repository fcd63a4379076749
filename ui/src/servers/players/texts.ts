// Texts of the players section: the tabs of the player lists.
export const fr = {
  srvPlayers: {
    tabsLabel: 'Listes de joueurs',
    tabs: { online: 'Connectés', offline: 'Hors-ligne', ops: 'Ops', bans: 'Bannis' },
  },
};

export const en: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Player lists',
    tabs: { online: 'Online', offline: 'Offline', ops: 'Ops', bans: 'Banned' },
  },
};

export const es: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Listas de jugadores',
    tabs: { online: 'Conectados', offline: 'Desconectados', ops: 'Ops', bans: 'Baneados' },
  },
};

export const de: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Spielerlisten',
    tabs: { online: 'Online', offline: 'Offline', ops: 'Ops', bans: 'Gebannt' },
  },
};

export const it: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Elenchi dei giocatori',
    tabs: { online: 'Connessi', offline: 'Offline', ops: 'Op', bans: 'Bannati' },
  },
};

export const pt: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Listas de jogadores',
    tabs: { online: 'Ligados', offline: 'Desligados', ops: 'Ops', bans: 'Banidos' },
  },
};

export const ar: typeof fr = {
  srvPlayers: {
    tabsLabel: 'قوائم اللاعبين',
    tabs: { online: 'المتصلون', offline: 'غير المتصلين', ops: 'المشغّلون', bans: 'المحظورون' },
  },
};

export const ja: typeof fr = {
  srvPlayers: {
    tabsLabel: 'プレイヤー一覧',
    tabs: { online: 'オンライン', offline: 'オフライン', ops: 'OP', bans: 'BAN 済み' },
  },
};

export const zh: typeof fr = {
  srvPlayers: {
    tabsLabel: '玩家列表',
    tabs: { online: '在线', offline: '离线', ops: 'OP', bans: '已封禁' },
  },
};

export const ru: typeof fr = {
  srvPlayers: {
    tabsLabel: 'Списки игроков',
    tabs: { online: 'В сети', offline: 'Не в сети', ops: 'Операторы', bans: 'Забаненные' },
  },
};

export const ko: typeof fr = {
  srvPlayers: {
    tabsLabel: '플레이어 목록',
    tabs: { online: '접속 중', offline: '오프라인', ops: 'OP', bans: '차단됨' },
  },
};
