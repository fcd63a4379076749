import type { fr } from './fr';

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
