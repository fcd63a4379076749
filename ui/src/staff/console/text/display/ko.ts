export const ko = {
  adminDisplay: {
    desktopOnly: '데스크톱 전용',
    current: '현재 창: {{width}} × {{height}}',
    reset: '초기화',
    applied: '해상도를 적용했어요',
    failed: '크기를 바꿀 수 없어요',
    restored: '기본 크기로 복원했어요',
    groups: {
      mobiles: '모바일',
      tablets: '태블릿',
      desktops: '데스크톱',
    },
  },
};
