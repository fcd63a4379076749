// Texts of a group's matchmaking tab.
export const fr = {
  groupMatchmaking: {
    title: 'Matchmaking du groupe',
    total: 'Total matchs',
    live: 'En cours',
    ended: 'Terminés',
    disputed: 'Contestés',
    recent: 'Derniers matchs',
    loading: 'Chargement…',
    failed: 'Historique des matchs indisponible',
    noSession: 'Session expirée, reconnecte-toi.',
  },
};

export const en = {
  groupMatchmaking: {
    title: 'Group matchmaking',
    total: 'Total matches',
    live: 'In progress',
    ended: 'Ended',
    disputed: 'Disputed',
    recent: 'Latest matches',
    loading: 'Loading…',
    failed: 'Match history unavailable',
    noSession: 'Session expired, sign in again.',
  },
};

export const es = {
  groupMatchmaking: {
    title: 'Matchmaking del grupo',
    total: 'Enfrentamientos en total',
    live: 'En curso',
    ended: 'Terminados',
    disputed: 'Impugnados',
    recent: 'Últimos enfrentamientos',
    loading: 'Cargando…',
    failed: 'Historial de enfrentamientos no disponible',
    noSession: 'Sesión caducada, vuelve a iniciar sesión.',
  },
};

export const de = {
  groupMatchmaking: {
    title: 'Gruppen-Matchmaking',
    total: 'Matches gesamt',
    live: 'Laufend',
    ended: 'Beendet',
    disputed: 'Angefochten',
    recent: 'Letzte Matches',
    loading: 'Wird geladen…',
    failed: 'Match-Verlauf nicht verfügbar',
    noSession: 'Sitzung abgelaufen, melde dich erneut an.',
  },
};

export const it = {
  groupMatchmaking: {
    title: 'Matchmaking del gruppo',
    total: 'Match totali',
    live: 'In corso',
    ended: 'Conclusi',
    disputed: 'Contestati',
    recent: 'Ultimi match',
    loading: 'Caricamento…',
    failed: 'Cronologia dei match non disponibile',
    noSession: 'Sessione scaduta, accedi di nuovo.',
  },
};

export const pt = {
  groupMatchmaking: {
    title: 'Matchmaking do grupo',
    total: 'Total de jogos',
    live: 'A decorrer',
    ended: 'Terminados',
    disputed: 'Contestados',
    recent: 'Últimos jogos',
    loading: 'A carregar…',
    failed: 'Histórico de jogos indisponível',
    noSession: 'Sessão expirada, inicia sessão novamente.',
  },
};

export const ar = {
  groupMatchmaking: {
    title: 'التوفيق بين اللاعبين في المجموعة',
    total: 'إجمالي المباريات',
    live: 'الجارية',
    ended: 'المنتهية',
    disputed: 'المتنازع عليها',
    recent: 'آخر المباريات',
    loading: 'جارٍ التحميل…',
    failed: 'سجل المباريات غير متاح',
    noSession: 'انتهت الجلسة، سجّل الدخول من جديد.',
  },
};

export const ja = {
  groupMatchmaking: {
    title: 'グループのマッチメイキング',
    total: '総試合数',
    live: '進行中',
    ended: '終了',
    disputed: '異議あり',
    recent: '最近の試合',
    loading: '読み込み中…',
    failed: '試合履歴を利用できません',
    noSession: 'セッションの有効期限が切れました。もう一度ログインしてください。',
  },
};

export const zh = {
  groupMatchmaking: {
    title: '群组匹配',
    total: '比赛总数',
    live: '进行中',
    ended: '已结束',
    disputed: '有争议',
    recent: '最近比赛',
    loading: '加载中…',
    failed: '比赛历史不可用',
    noSession: '会话已过期，请重新登录。',
  },
};

export const ru = {
  groupMatchmaking: {
    title: 'Матчмейкинг группы',
    total: 'Всего матчей',
    live: 'Идут',
    ended: 'Завершены',
    disputed: 'Оспорены',
    recent: 'Последние матчи',
    loading: 'Загрузка…',
    failed: 'История матчей недоступна',
    noSession: 'Сессия истекла, войди снова.',
  },
};

export const ko = {
  groupMatchmaking: {
    title: '그룹 매치메이킹',
    total: '전체 경기',
    live: '진행 중',
    ended: '종료',
    disputed: '이의 제기됨',
    recent: '최근 경기',
    loading: '불러오는 중…',
    failed: '경기 기록을 불러올 수 없어요',
    noSession: '세션이 만료되었어요. 다시 로그인하세요.',
  },
};
