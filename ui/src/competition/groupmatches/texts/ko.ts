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
